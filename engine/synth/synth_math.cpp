#include "engine/synth/synth_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;
// ln 2 split so that k x kLn2Hi is exact for the k an exponent can have.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700;

// (The browser's C++ library has no std::bit_cast yet.)
double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
uint64_t ToBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// 2^k for a k whose result is a normal double: its bits, built directly.
double TwoTo(int k) {
  return FromBits(uint64_t(int64_t(k) + 1023) << 52);
}

// sin a and cos a for a in [0, pi/2]: Taylor series to the 17th and 18th power, whose first
// dropped term is below 5e-14 there.
double SinQuarter(double a) {
  const double a2 = a * a;
  double p = 1.0 / 355687428096000.0;  // 1/17!
  p = p * a2 - 1.0 / 1307674368000.0;  // 1/15!
  p = p * a2 + 1.0 / 6227020800.0;
  p = p * a2 - 1.0 / 39916800.0;
  p = p * a2 + 1.0 / 362880.0;
  p = p * a2 - 1.0 / 5040.0;
  p = p * a2 + 1.0 / 120.0;
  p = p * a2 - 1.0 / 6.0;
  p = p * a2 + 1.0;
  return p * a;
}
double CosQuarter(double a) {
  const double a2 = a * a;
  double p = 1.0 / 6402373705728000.0;  // 1/18!
  p = p * a2 - 1.0 / 20922789888000.0;  // 1/16!
  p = p * a2 + 1.0 / 87178291200.0;
  p = p * a2 - 1.0 / 479001600.0;
  p = p * a2 + 1.0 / 3628800.0;
  p = p * a2 - 1.0 / 40320.0;
  p = p * a2 + 1.0 / 720.0;
  p = p * a2 - 1.0 / 24.0;
  p = p * a2 + 0.5;
  return 1.0 - p * a2;
}

double SinTurns(double turns) {
  double t = turns - std::floor(turns);  // [0, 1], exactly
  t *= 4.0;                              // exact: quarter turns
  const double q = std::floor(t);
  const double a = (t - q) * (kPi * 0.5);
  switch (int(q) & 3) {
    case 0: return SinQuarter(a);
    case 1: return CosQuarter(a);
    case 2: return -SinQuarter(a);
    default: return -CosQuarter(a);
  }
}

double ExpD(double x) {
  if (x < -700.0) return 0.0;
  if (x > 80.0) x = 80.0;
  // x = k ln 2 + r with |r| <= ln2 / 2; e^r by its Taylor series to r^13 (error below 1e-16).
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  return p * TwoTo(int(k));
}

double LogD(double x) {
  if (!(x > 0.0)) return -1e300;
  if (x == INFINITY) return 1e300;
  // x = m 2^e with m in [sqrt(1/2), sqrt(2)): the bits give both exactly (a double made from a
  // float is never subnormal). ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
  const uint64_t bits = ToBits(x);
  int e = int((bits >> 52) & 0x7ff) - 1023;
  double m = FromBits((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  if (m > 1.41421356237309504880) {
    m *= 0.5;
    ++e;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double p = 1.0 / 21.0;
  p = p * s2 + 1.0 / 19.0;
  p = p * s2 + 1.0 / 17.0;
  p = p * s2 + 1.0 / 15.0;
  p = p * s2 + 1.0 / 13.0;
  p = p * s2 + 1.0 / 11.0;
  p = p * s2 + 1.0 / 9.0;
  p = p * s2 + 1.0 / 7.0;
  p = p * s2 + 1.0 / 5.0;
  p = p * s2 + 1.0 / 3.0;
  p = p * s2 + 1.0;
  return double(e) * kLn2 + 2.0 * s * p;
}

}  // namespace

float Sin(float turns) {
  return float(SinTurns(turns));
}

float Cos(float turns) {
  return float(SinTurns(double(turns) + 0.25));
}

float Tan(float turns) {
  return float(SinTurns(turns) / SinTurns(double(turns) + 0.25));
}

float Exp(float x) {
  return float(ExpD(x));
}

float Log(float x) {
  return float(LogD(x));
}

float Pow(float base, float exponent) {
  if (exponent == 0.0f) return 1.0f;
  if (!(base > 0.0f)) return 0.0f;
  return float(ExpD(double(exponent) * LogD(base)));
}

float Tanh(float x) {
  const double a = std::fabs(double(x));
  if (a > 20.0) return x < 0.0f ? -1.0f : 1.0f;
  const double e = ExpD(2.0 * a);
  const double t = (e - 1.0) / (e + 1.0);
  return float(x < 0.0f ? -t : t);
}

}  // namespace engine::synth
