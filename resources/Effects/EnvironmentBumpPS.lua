-- Pixel shader text of bump mapping lit by the first light, optionally with
-- an environment reflection, as EnvironmentBumpVS feeds it.
-- Constants: c0 LightMaterialDiffuse, c1 LightMaterialAmbient; with the
-- specular highlights c2 LightMaterialSpecular, c3 SpecularPower,
-- c4 SpecularLevel, c5 DiffuseLevel, c6 FresnelPower.
-- Samplers: s0 Diffuse, s1 Bump, s2 Environment (cube), s3 Projection.
require("BumpPS")

function EnvironmentBumpPS(withEnvironment, withSpecular, withCaustic)
    local text = "ps_2_0\n" ..
                 BumpConstants() ..
                 "def c18, 0.25, 0.001, 1, 0\n" ..
                 "dcl t0.xy\n" ..
                 "dcl t1.xy\n" ..
                 "dcl t2.xyz\n" ..
                 "dcl t3\n"
    if withSpecular then
        text = text .. "dcl t4.xyz\n"
    end
    if withCaustic then
        text = text .. "dcl t5.xyz\n"
    end
    text = text .. "dcl_2d s0\n" ..
                   "dcl_2d s1\n"
    if withEnvironment then
        text = text .. "dcl_cube s2\n"
    end
    if withCaustic then
        text = text .. "dcl_2d s3\n"
    end
    text = text .. "texld r0, t0, s0\n"
    if withEnvironment then
        text = text .. "texld r2, t3, s2\n"
    else
        text = text .. "mov r2, c18.w\n"
    end
    if withCaustic then
        text = text .. "texld r9, t5, s3\n"
    end
    text = text .. BumpNormal() ..
                   "nrm r3.xyz, t2\n" ..
                   "dp3_sat r4.x, r6, r3\n" ..
                   "mov r10, c1\n" ..
                   "mad r5.xyz, c0, r4.x, r10\n"
    if withSpecular then
        -- Diffuse level, Fresnel-weighted reflection (a quarter at most),
        -- specular highlight.
        text = text .. "mul r5.xyz, r5, c5.x\n" ..
                       "mul r7.xyz, r0, r5\n" ..
                       "sub r8.x, c19.w, t3.w\n" ..
                       "max r8.x, r8.x, c18.y\n" ..
                       "pow r8.x, r8.x, c6.x\n" ..
                       "mul r8.x, r8.x, c18.x\n" ..
                       "mad r7.xyz, r2, r8.x, r7\n" ..
                       "nrm r8.xyz, t4\n" ..
                       "dp3_sat r4.y, r6, r8\n" ..
                       "max r4.y, r4.y, c18.y\n" ..
                       "pow r4.y, r4.y, c3.x\n" ..
                       "mul r4.y, r4.y, c4.x\n" ..
                       "mad r7.xyz, c2, r4.y, r7\n"
    else
        text = text .. "mul r7.xyz, r0, r5\n" ..
                       "mad r7.xyz, r2, c18.x, r7\n"
    end
    if withCaustic then
        text = text .. "mul r9.xyz, r9, r0\n" ..
                       "mad r7.xyz, r9, t5.z, r7\n"
    end
    return text .. "mov r7.w, r0.w\n" ..
                   "mov oC0, r7\n"
end
