#ifndef FOUNDATION_SYSTEMVECTOR_H
#define FOUNDATION_SYSTEMVECTOR_H

// The system's vector as plain Vector<T>: bla::Vector in the builds that
// define NEURO_BLA_VECTOR (tracer, morphology loader), otherwise the
// Array-derived Vector (filter). Include this header, never Vector.h or
// BlaVector.h directly, wherever code should work in both builds.
#ifdef NEURO_BLA_VECTOR
#include "foundation/containers/BlaVector.h"
using bla::ComponentMultiply;
using bla::Vector;
#else
#include "foundation/containers/Vector.h"
#endif

#endif
