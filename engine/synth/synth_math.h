#pragma once
// The functions sound synthesis needs, computed the same way on every machine. The C library's
// sin, exp, pow and tanh are correct to within an ulp or so, but which ulp differs between
// libm versions (glibc, musl, the browser's), so a generated sound's bytes would too. These use
// only +, -, x, / and exact operations (floor, scaling by powers of two) in double precision,
// which IEEE 754 fixes bit for bit, with polynomials long enough for a float result.
//
// Angles are in turns (1 turn = 2 pi radians): an oscillator's phase is kept in turns anyway,
// and reducing a turn to [0, 1) is exact where reducing radians by 2 pi is not.
namespace engine::synth {

float Sin(float turns);  // sin(2 pi turns)
float Cos(float turns);  // cos(2 pi turns)
float Tan(float turns);  // tan(2 pi turns); |turns| < 0.25 for a finite value
float Exp(float x);      // e^x; 0 below -700, held at e^80 above 80
float Log(float x);      // ln x for x > 0; a very large negative number for x <= 0
float Pow(float base, float exponent);  // base^exponent for base > 0; 0 for base <= 0 (1 if exponent is 0)
float Tanh(float x);

}  // namespace engine::synth
