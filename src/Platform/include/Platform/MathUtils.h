#pragma once
// Random numbers for animation and scene set-up, from the C run time's rand
// (whoever wants a repeatable run seeds it), and angle wrapping.

// A value in [a, b]; b may be below a, the result then lies in [b, a].
float RandomFloat(float a, float b);

// A value in [a, b]; the bounds may come in either order.
int RandomInt(int a, int b);

// The angle brought into [0, 2 pi); NaN for an infinite or NaN angle.
float WrapAngleTwoPi(float angle);
