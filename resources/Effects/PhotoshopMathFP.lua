-- Pixel shader text of the layer blend modes of image editors, for the
-- material diffuse mixes. Each mode writes the blend of the base colour and
-- the blend colour (xyz) into the result register; r8 to r11 are scratch.
-- Constants: c17 (0.5, 1, 2, -2) and c18 the luminance weights, from
-- BlendConstants, which goes before the declarations.

MULTIPLY = 1
OVERLAY = 2
ADD = 3
COLOR = 4
SCREEN = 5

function BlendConstants()
    return "def c17, 0.5, 1, 2, -2\n" ..
           "def c18, 0.3, 0.59, 0.11, 0\n"
end

local blends = {}

blends[MULTIPLY] = function(result, base, blend)
    return string.format("mul %s.xyz, %s, %s\n", result, base, blend)
end

-- 2ab where the base is dark, 1 - 2(1 - a)(1 - b) where it is light.
blends[OVERLAY] = function(result, base, blend)
    return string.format("mul r8.xyz, %s, %s\n", base, blend) ..
           "add r8.xyz, r8, r8\n" ..
           string.format("sub r9.xyz, c17.y, %s\n", base) ..
           string.format("sub r10.xyz, c17.y, %s\n", blend) ..
           "mul r9.xyz, r9, r10\n" ..
           "mad r9.xyz, r9, c17.w, c17.y\n" ..
           string.format("sub r10.xyz, %s, c17.x\n", base) ..
           string.format("cmp %s.xyz, r10, r9, r8\n", result)
end

blends[ADD] = function(result, base, blend)
    return string.format("add_sat %s.xyz, %s, %s\n", result, base, blend)
end

-- The blend's hue and saturation with the base's luminance.
blends[COLOR] = function(result, base, blend)
    return string.format("dp3 r8.x, %s, c18\n", base) ..
           string.format("dp3 r8.y, %s, c18\n", blend) ..
           "sub r8.x, r8.x, r8.y\n" ..
           string.format("add_sat %s.xyz, %s, r8.x\n", result, blend)
end

-- 1 - (1 - a)(1 - b) = a + b(1 - a).
blends[SCREEN] = function(result, base, blend)
    return string.format("sub r8.xyz, c17.y, %s\n", base) ..
           string.format("mad_sat %s.xyz, %s, r8, %s\n", result, blend, base)
end

-- The blend of that mode; an unknown mode multiplies, as the material
-- does for a mode it does not know.
function Blend(mode, result, base, blend)
    local write = blends[mode] or blends[MULTIPLY]
    return write(result, base, blend)
end
