-- Binding calls that log, repeated in loops: each runner call puts its
-- quota of cut lines into the log and one notice.
Name = string.rep('x', 20000)
for i = 1, 1e7 do MainScene:GetObject(Name) end
function Proxy:Render() for i = 1, 1e4 do Proxy:SendMessage() MainScene:HasObject(false) end end
