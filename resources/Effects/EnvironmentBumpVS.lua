-- Vertex shader text of bump mapping with an environment reflection, lit by
-- the first light; optionally with the half vector of specular highlights
-- and the coordinates of the projected caustic.
-- Constants: c0-c3 WorldViewProjectionMatrix, c4-c7 InverseWorldMatrix,
-- c8 LightPosition, c9 EyePosition, c10-c13 WorldMatrix, and with the
-- caustic c14-c17 CausticViewMatrix, c18 CausticProjectionParameters,
-- c19 CausticBrightnessHeights; c21 FogDensity for the fog factor in oFog.
-- Outputs: oT0 diffuse, oT1 bump, oT2 light direction (tangent space),
-- oT3 reflection vector (world space) with N.V in w, oT4 half vector
-- (tangent space), oT5 caustic coordinates with the brightness in z.
require("BumpVS")

-- The world point r5 seen by the caustic projector.
function CausticCoordinates()
    return "m4x4 r0, r5, c14\n" ..
           "mul r0.xy, r0.xy, c18.xy\n" ..
           "mad oT5.xy, r0.xy, c20.zw, c20.zz\n" ..
           "sub r1.x, r5.y, c19.x\n" ..
           "mul r1.x, r1.x, c19.y\n" ..
           "max r1.x, r1.x, c20.y\n" ..
           "min oT5.z, r1.x, c20.x\n"
end

-- The object-space vector from the vertex to the world point in register
-- 'from' (w ignored), in r2.
function ObjectSpaceVectorTo(from)
    return "mov r1, " .. from .. "\n" ..
           "mov r1.w, c20.x\n" ..
           "m4x4 r0, r1, c4\n" ..
           "sub r2.xyz, r0.xyz, v0.xyz\n"
end

function EnvironmentBumpVS(diffuseIndex, bumpIndex, withSpecular, withCaustic)
    local count = TexCoordCount(diffuseIndex, bumpIndex)
    local inputs, tangent, binormal = BumpInputs(count)
    local text = "vs_2_0\n" ..
                 "def c20, 1, 0, 0.5, -0.5\n" ..
                 FogConstants() ..
                 inputs ..
                 FogPosition() ..
                 string.format("mov oT0.xy, v%d\n", 2 + diffuseIndex) ..
                 string.format("mov oT1.xy, v%d\n", 2 + bumpIndex) ..
                 ObjectSpaceVectorTo("c8") ..
                 ToTangentSpace("r3.xyz", "r2", tangent, binormal) ..
                 "mov oT2.xyz, r3\n" ..
                 "m4x4 r5, v0, c10\n" ..
                 "m3x3 r6.xyz, v1, c10\n" ..
                 "nrm r7.xyz, r6\n" ..
                 "sub r8.xyz, c9.xyz, r5.xyz\n" ..
                 "nrm r9.xyz, r8\n" ..
                 "dp3 r10.x, r7, r9\n" ..
                 "add r10.y, r10.x, r10.x\n" ..
                 "mad oT3.xyz, r7, r10.y, -r9\n" ..
                 "max oT3.w, r10.x, c20.y\n"
    if withSpecular then
        text = text .. ObjectSpaceVectorTo("c9") ..
               ToTangentSpace("r4.xyz", "r2", tangent, binormal) ..
               "add r4.xyz, r4, r3\n" ..
               "nrm r8.xyz, r4\n" ..
               "mov oT4.xyz, r8\n"
    end
    if withCaustic then
        text = text .. CausticCoordinates()
    end
    return text
end
