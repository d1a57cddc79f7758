-- A control value's function registers another value while the values are
-- updated: the new one waits for the next update.
function F() Proxy:RegisterInCtrl('w', 'x', false, 'F') end
Proxy:RegisterInCtrl('v', 'x', true, 'F')
