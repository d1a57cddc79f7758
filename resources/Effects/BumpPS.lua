-- Pixel shader text of per-light bump mapping: the diffuse texture lit by
-- one light through the normal of the bump texture.
-- Constants: c0 LightMaterialDiffuse. Samplers: s0 Diffuse, s1 Bump.
-- Inputs as BumpVS writes them: t0 diffuse, t1 bump, t2 light direction.

-- The constants BumpNormal uses; they go before the declarations.
function BumpConstants()
    return "def c19, 2, -1, 0, 1\n"
end

-- The bump texture's normal, expanded from 0..1 to -1..1 and normalised,
-- in r6.
function BumpNormal()
    return "texld r1, t1, s1\n" ..
           "mad r1.xyz, r1, c19.x, c19.y\n" ..
           "nrm r6.xyz, r1\n"
end

function BumpPS()
    return "ps_2_0\n" ..
           BumpConstants() ..
           "dcl t0.xy\n" ..
           "dcl t1.xy\n" ..
           "dcl t2.xyz\n" ..
           "dcl_2d s0\n" ..
           "dcl_2d s1\n" ..
           "texld r0, t0, s0\n" ..
           BumpNormal() ..
           "nrm r2.xyz, t2\n" ..
           "dp3_sat r3.x, r6, r2\n" ..
           "mul r0.xyz, r0, c0\n" ..
           "mul r0.xyz, r0, r3.x\n" ..
           "mov oC0, r0\n"
end
