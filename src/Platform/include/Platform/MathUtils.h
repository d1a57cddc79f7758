#pragma once
// Random numbers for animation and scene set-up, from the C run time's rand
// (whoever wants a repeatable run seeds it), angle wrapping, and the one
// conversion of designer values into whole numbers.

// A value in [a, b]; b may be below a, the result then lies in [b, a].
float RandomFloat(float a, float b);

// A value in [a, b]; the bounds may come in either order.
int RandomInt(int a, int b);

// The angle brought into [0, 2 pi); NaN for an infinite or NaN angle.
float WrapAngleTwoPi(float angle);

// The value truncated towards zero and held within [low, high]; NaN counts
// as 0 (then held within the range too). Designer values that become counts,
// sizes, modes or colour bytes go through it, so that no value a tuning file
// can hold makes an undefined conversion or an unbounded allocation.
int TruncateToRange(double value, int low, int high);
