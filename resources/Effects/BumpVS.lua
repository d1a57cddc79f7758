-- Vertex shader text of per-light bump mapping: the light direction goes
-- into tangent space, one light per pass.
-- Constants: c0-c3 WorldViewProjectionMatrix, c4-c7 InverseWorldMatrix,
-- c8 LightPosition (world space), c21 FogDensity.
-- Inputs: stream 0 position, normal and the texture sets; stream 1 the
-- tangent frame of the mesh's tangent stream.

-- How many texture sets stream 0 must declare to reach every index given.
function TexCoordCount(...)
    local count = 1
    for _, index in ipairs({...}) do
        if index + 1 > count then
            count = index + 1
        end
    end
    return count
end

-- The Declaration element for that many texture sets.
function BumpDeclaration(texCoordCount)
    local lines = {"<Declaration><Stream>",
                   "<Register Number=\"0\" Type=\"Float3\" Semantics=\"Position\"/>",
                   "<Register Number=\"1\" Type=\"Float3\" Semantics=\"Normal\"/>"}
    for set = 0, texCoordCount - 1 do
        table.insert(lines, string.format("<Register Number=\"%d\" Type=\"Float2\" Semantics=\"TexCoord\"/>", 2 + set))
    end
    table.insert(lines, "</Stream><Stream>")
    table.insert(lines, string.format("<Register Number=\"%d\" Type=\"Float4\" Semantics=\"Tangent\"/>", 2 + texCoordCount))
    table.insert(lines, string.format("<Register Number=\"%d\" Type=\"Float4\" Semantics=\"Binormal\"/>", 3 + texCoordCount))
    table.insert(lines, "</Stream></Declaration>")
    return table.concat(lines, "\n") .. "\n"
end

-- The input declarations shared by the bump vertex shaders; returns the
-- text and the registers of the tangent and the binormal.
function BumpInputs(texCoordCount)
    local lines = {"dcl_position v0", "dcl_normal v1"}
    for set = 0, texCoordCount - 1 do
        table.insert(lines, string.format("dcl_texcoord%d v%d", set, 2 + set))
    end
    local tangent = "v" .. (2 + texCoordCount)
    local binormal = "v" .. (3 + texCoordCount)
    table.insert(lines, "dcl_tangent " .. tangent)
    table.insert(lines, "dcl_binormal " .. binormal)
    return table.concat(lines, "\n") .. "\n", tangent, binormal
end

-- Writes the object-space vector in register 'from' into tangent space,
-- normalised, as 'to'.
function ToTangentSpace(to, from, tangent, binormal)
    return string.format("dp3 r11.x, %s, %s\ndp3 r11.y, %s, %s\ndp3 r11.z, %s, v1\nnrm %s, r11\n",
                         from, tangent, from, binormal, from, to)
end

-- The literal FogPosition needs; it goes before the declarations.
-- exp(-x^2) = 2^(-(x * sqrt(log2(e)))^2).
function FogConstants()
    return "def c22, 1.2011224, 0, 0, 0\n"
end

-- The clip-space position, and in oFog the factor of the scene's
-- squared-exponential fog over the view depth (the position's w):
-- exp(-(depth * FogDensity)^2), 1 near the eye, 0 in the fog. A vertex
-- shader that leaves oFog unwritten is drawn wholly in the fog colour.
-- Uses r0, r1.
function FogPosition()
    return "m4x4 r0, v0, c0\n" ..
           "mov oPos, r0\n" ..
           "mul r1.x, r0.w, c21.x\n" ..
           "mul r1.x, r1.x, c22.x\n" ..
           "mul r1.x, r1.x, r1.x\n" ..
           "exp r1.x, -r1.x\n" ..
           "mov oFog, r1.x\n"
end

-- oT0 diffuse coordinates, oT1 bump coordinates, oT2 the light direction,
-- and the fog factor.
function BumpVS(diffuseIndex, bumpIndex)
    local count = TexCoordCount(diffuseIndex, bumpIndex)
    local inputs, tangent, binormal = BumpInputs(count)
    return "vs_2_0\n" ..
           "def c20, 1, 0, 0, 0\n" ..
           FogConstants() ..
           inputs ..
           FogPosition() ..
           "mov r1, c8\n" ..
           "mov r1.w, c20.x\n" ..
           "m4x4 r0, r1, c4\n" ..
           "sub r2.xyz, r0.xyz, v0.xyz\n" ..
           ToTangentSpace("r3.xyz", "r2", tangent, binormal) ..
           string.format("mov oT0.xy, v%d\n", 2 + diffuseIndex) ..
           string.format("mov oT1.xy, v%d\n", 2 + bumpIndex) ..
           "mov oT2.xyz, r3\n"
end
