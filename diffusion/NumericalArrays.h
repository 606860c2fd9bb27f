#ifndef DIFFUSION_NUMERICALARRAYS_H
#define DIFFUSION_NUMERICALARRAYS_H

// Index-ranged arrays: element [nrl..nrh][ncl..nch] (and [ndl..ndh]), the
// values in one contiguous block, the last index fastest. The lower bounds
// must be 0 or 1. A failed allocation ends the process through nrerror.
float** matrix(long nrl, long nrh, long ncl, long nch);
double** dmatrix(long nrl, long nrh, long ncl, long nch);
float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh);
void free_matrix(float** m, long nrl, long nrh, long ncl, long nch);
void free_dmatrix(double** m, long nrl, long nrh, long ncl, long nch);
void free_f3tensor(float*** t, long nrl, long nrh, long ncl, long nch, long ndl, long ndh);

// Zero-filled work array of `count` floats, released with the object. A
// failed allocation ends the process through nrerror.
class WorkArray
{
public:
  explicit WorkArray(long count);
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  ~WorkArray() { delete[] values; }
  float* get() const { return values; }

private:
  float* values;
};

// 1 for 0, for 2, 4, 8, ... and for every negative a; 0 otherwise (1 too).
int pow_of_two(int a);

#endif
