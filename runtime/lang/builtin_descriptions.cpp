// Every built-in of the host as the reference and `help` describe it,
// family by family, the figure commands and the host-array ones included
// (they are listed only where they are registered).  A built-in added to
// the registry needs its line here to leave the reference's list of
// built-ins not yet described.
#include "builtin_reference.h"

namespace lang {

namespace {

// One row of the table below. The rows are brace lists without member names, so the order of the
// members here is the order of the texts in every row. The first three have the same type: a row
// with its name and its family swapped still compiles and would only show up in the reference.
struct Entry {
    // The heading a built-in is listed under, repeated in each of its rows. The code reads this
    // text alone; the comments between the groups of rows play no part. A slip in the spelling of
    // one row therefore gives that built-in a family of its own, and moving a row under another
    // comment changes nothing unless its text changes too.
    const char *family;
    // The name as it is typed in a call, and the key that describeCoreBuiltins passes on. Each
    // spelling needs its own row: Inf and inf, NaN and nan, and exit and quit are all listed
    // separately. Nothing here looks for duplicates, so a name entered twice would appear twice in
    // describedBuiltinNames and be handed over twice.
    const char *name;
    // A short description, passed on as it stands. It is plain text with no link to the
    // implementation, so defaults and limits quoted in it, such as the 100 points of linspace, the
    // 50 of logspace or the 170 of factorial, have to be changed by hand when the built-in
    // changes. Some rows lean on another one, as strncmpi does with "strncmp ignoring case.", so
    // rewording the row they name changes what they tell the reader.
    const char *line;
    // The ways to call it, each a separate text. A vector, because the number differs from row to
    // row: magic has one form and interp1 has seven. They are written for people and not parsed
    // here, so they may show results on the left, as in "[m, i] = max(A)", dots for repeated
    // arguments, or the command form, as in "hold on". Text arguments stand in single quotes,
    // which also saves escaping inside the C++ literals.
    std::vector<std::string> forms;
};

// Gives both functions below the same table, so the names reported as described and the
// descriptions handed over cannot drift apart. A new row reaches both without any other change.
// The rows keep the order they are written in; nothing here sorts them.
const std::vector<Entry> &entries()
{
    // Built on the first call and kept until the program ends, so the strings and vectors of the
    // forms are made once. Being local to the function, it is also ready for a caller that runs
    // during the start-up of another source file, when a table at namespace scope might not have
    // been constructed yet. It is const: a description is changed by editing its row, not at run
    // time.
    static const std::vector<Entry> table = {
    // Building arrays
    {"Building arrays", "zeros", "An array of zeros, of any numeric class.", {"zeros(n)", "zeros(m, n, ...)", "zeros([m n])", "zeros(..., 'int8')"}},
    {"Building arrays", "ones", "An array of ones.", {"ones(n)", "ones(m, n, ...)", "ones(..., 'single')"}},
    {"Building arrays", "eye", "The identity matrix.", {"eye(n)", "eye(m, n)"}},
    {"Building arrays", "linspace", "Equally spaced points from a to b (100 unless n is given).", {"linspace(a, b)", "linspace(a, b, n)"}},
    {"Building arrays", "magic", "A magic square: every row, column and diagonal has the same sum.", {"magic(n)"}},
    {"Building arrays", "repmat", "Copies of an array tiled side by side and on top of each other.", {"repmat(A, n)", "repmat(A, m, n)", "repmat(A, [m n p])"}},
    {"Building arrays", "reshape", "The same elements arranged in another size; one size may be left [].", {"reshape(A, m, n)", "reshape(A, [m n])", "reshape(A, m, [])"}},
    {"Building arrays", "cat", "Arrays joined along a dimension.", {"cat(dim, A, B, ...)"}},
    {"Building arrays", "horzcat", "Arrays joined side by side, as [A, B].", {"horzcat(A, B, ...)"}},
    {"Building arrays", "vertcat", "Arrays joined on top of each other, as [A; B].", {"vertcat(A, B, ...)"}},
    {"Building arrays", "diag", "A square matrix with a vector on diagonal k, or diagonal k of a matrix as a column.", {"diag(v)", "diag(v, k)", "diag(A)", "diag(A, k)"}},
    {"Building arrays", "triu", "The elements on and above diagonal k; the rest zero.", {"triu(A)", "triu(A, k)"}},
    {"Building arrays", "tril", "The elements on and below diagonal k; the rest zero.", {"tril(A)", "tril(A, k)"}},
    {"Building arrays", "meshgrid", "Coordinate arrays of a grid: x along the columns, y along the rows, z along the pages.", {"[X, Y] = meshgrid(x, y)", "[X, Y] = meshgrid(x)", "[X, Y, Z] = meshgrid(x, y, z)"}},
    {"Building arrays", "ndgrid", "Coordinate arrays of a grid: the k-th vector along dimension k.", {"[X1, X2] = ndgrid(x1, x2)", "[X1, X2, X3] = ndgrid(x1, x2, x3)", "[X1, X2] = ndgrid(x)"}},
    {"Building arrays", "logspace", "Points from 10^a to 10^b, evenly spaced in the exponent (50 unless n is given; b of pi ends at pi).", {"logspace(a, b)", "logspace(a, b, n)"}},

    // Rearranging arrays
    {"Rearranging arrays", "flip", "The elements in reverse order along a dimension.", {"flip(A)", "flip(A, dim)"}},
    {"Rearranging arrays", "fliplr", "The columns in reverse order.", {"fliplr(A)"}},
    {"Rearranging arrays", "flipud", "The rows in reverse order.", {"flipud(A)"}},
    {"Rearranging arrays", "circshift", "The elements shifted round along a dimension.", {"circshift(A, k)", "circshift(A, k, dim)", "circshift(A, [k1 k2])"}},
    {"Rearranging arrays", "permute", "The dimensions of an array in another order.", {"permute(A, order)"}},
    {"Rearranging arrays", "squeeze", "The array without its dimensions of size 1 (past the second).", {"squeeze(A)"}},
    {"Rearranging arrays", "sort", "Sorted elements along the first dimension that is not 1; NaN sorts highest.", {"B = sort(A)", "sort(A, 'descend')", "[B, i] = sort(A)"}},
    {"Rearranging arrays", "sortrows", "The rows sorted by columns; a negative column sorts descending.", {"B = sortrows(A)", "sortrows(A, columns)", "[B, i] = sortrows(A)"}},
    {"Rearranging arrays", "find", "The positions of nonzero elements.", {"k = find(A)", "find(A, n)", "find(A, n, 'last')", "[r, c] = find(A)", "[r, c, v] = find(A)"}},

    // Size and class
    {"Size and class", "size", "The size of an array, or of one dimension.", {"sz = size(A)", "size(A, dim)", "[m, n] = size(A)"}},
    {"Size and class", "numel", "The number of elements.", {"numel(A)"}},
    {"Size and class", "length", "The largest dimension (0 when empty).", {"length(A)"}},
    {"Size and class", "ndims", "The number of dimensions.", {"ndims(A)"}},
    {"Size and class", "class", "The class name of a value.", {"class(A)"}},
    {"Size and class", "isa", "Whether a value is of a class, or of 'numeric', 'float' or 'integer'.", {"isa(A, 'double')"}},
    {"Size and class", "isempty", "Whether an array has no elements.", {"isempty(A)"}},
    {"Size and class", "isnumeric", "Whether a value is of a numeric class.", {"isnumeric(A)"}},
    {"Size and class", "ischar", "Whether a value is text.", {"ischar(A)"}},
    {"Size and class", "isstruct", "Whether a value is a struct.", {"isstruct(A)"}},
    {"Size and class", "iscell", "Whether a value is a cell array.", {"iscell(A)"}},
    {"Size and class", "iscellstr", "Whether a value is a cell array of texts.", {"iscellstr(A)"}},
    {"Size and class", "islogical", "Whether a value is logical.", {"islogical(A)"}},
    {"Size and class", "isreal", "Whether a value has no imaginary part.", {"isreal(A)"}},
    {"Size and class", "issparse", "Whether a matrix is stored sparse.", {"issparse(A)"}},
    {"Size and class", "isfloat", "Whether a value is double or single.", {"isfloat(A)"}},
    {"Size and class", "isinteger", "Whether a value is of an integer class.", {"isinteger(A)"}},
    {"Size and class", "isscalar", "Whether a value has one element.", {"isscalar(A)"}},
    {"Size and class", "isvector", "Whether a value is a row or a column.", {"isvector(A)"}},
    {"Size and class", "isrow", "Whether a value is one row (1xN).", {"isrow(A)"}},
    {"Size and class", "iscolumn", "Whether a value is one column (Nx1).", {"iscolumn(A)"}},
    {"Size and class", "ismatrix", "Whether a value has two dimensions.", {"ismatrix(A)"}},
    {"Size and class", "isnan", "Which elements are NaN.", {"isnan(A)"}},
    {"Size and class", "isinf", "Which elements are infinite.", {"isinf(A)"}},
    {"Size and class", "isfinite", "Which elements are finite.", {"isfinite(A)"}},
    {"Size and class", "double", "Conversion to double.", {"double(A)"}},
    {"Size and class", "single", "Conversion to single.", {"single(A)"}},
    {"Size and class", "int8", "Conversion to int8, rounded and saturated.", {"int8(A)"}},
    {"Size and class", "uint8", "Conversion to uint8, rounded and saturated.", {"uint8(A)"}},
    {"Size and class", "int16", "Conversion to int16, rounded and saturated.", {"int16(A)"}},
    {"Size and class", "uint16", "Conversion to uint16, rounded and saturated.", {"uint16(A)"}},
    {"Size and class", "int32", "Conversion to int32, rounded and saturated.", {"int32(A)"}},
    {"Size and class", "uint32", "Conversion to uint32, rounded and saturated.", {"uint32(A)"}},
    {"Size and class", "int64", "Conversion to int64, rounded and saturated.", {"int64(A)"}},
    {"Size and class", "uint64", "Conversion to uint64, rounded and saturated.", {"uint64(A)"}},
    {"Size and class", "logical", "Conversion to logical (NaN refused).", {"logical(A)"}},
    {"Size and class", "char", "Conversion to text; several texts become the rows of a char matrix.", {"char(A)", "char('a', 'bcd')", "char({'a', 'bcd'})"}},

    // Elementary math
    {"Elementary math", "abs", "The absolute value (modulus of a complex number).", {"abs(x)"}},
    {"Elementary math", "sqrt", "The square root; negative numbers give complex roots.", {"sqrt(x)"}},
    {"Elementary math", "exp", "The exponential.", {"exp(x)"}},
    {"Elementary math", "log", "The natural logarithm; negative numbers give complex results.", {"log(x)"}},
    {"Elementary math", "log2", "The logarithm to base 2.", {"log2(x)"}},
    {"Elementary math", "log10", "The logarithm to base 10.", {"log10(x)"}},
    {"Elementary math", "sin", "The sine, in radians.", {"sin(x)"}},
    {"Elementary math", "cos", "The cosine, in radians.", {"cos(x)"}},
    {"Elementary math", "tan", "The tangent, in radians.", {"tan(x)"}},
    {"Elementary math", "asin", "The inverse sine.", {"asin(x)"}},
    {"Elementary math", "acos", "The inverse cosine.", {"acos(x)"}},
    {"Elementary math", "atan", "The inverse tangent.", {"atan(x)"}},
    {"Elementary math", "atan2", "The four-quadrant inverse tangent of y/x.", {"atan2(y, x)"}},
    {"Elementary math", "sinh", "The hyperbolic sine.", {"sinh(x)"}},
    {"Elementary math", "cosh", "The hyperbolic cosine.", {"cosh(x)"}},
    {"Elementary math", "tanh", "The hyperbolic tangent.", {"tanh(x)"}},
    {"Elementary math", "hypot", "The square root of x^2 + y^2, without overflow.", {"hypot(x, y)"}},
    {"Elementary math", "floor", "Rounding towards minus infinity.", {"floor(x)"}},
    {"Elementary math", "ceil", "Rounding towards plus infinity.", {"ceil(x)"}},
    {"Elementary math", "round", "Rounding to the nearest integer (halves away from zero), or to digits.", {"round(x)", "round(x, n)", "round(x, n, 'significant')"}},
    {"Elementary math", "fix", "Rounding towards zero.", {"fix(x)"}},
    {"Elementary math", "sign", "The sign: -1, 0 or 1.", {"sign(x)"}},
    {"Elementary math", "mod", "The remainder after division, with the sign of the divisor.", {"mod(a, b)"}},
    {"Elementary math", "rem", "The remainder after division, with the sign of the dividend.", {"rem(a, b)"}},
    {"Elementary math", "real", "The real part.", {"real(z)"}},
    {"Elementary math", "imag", "The imaginary part.", {"imag(z)"}},
    {"Elementary math", "conj", "The complex conjugate.", {"conj(z)"}},
    {"Elementary math", "angle", "The phase angle of a complex number.", {"angle(z)"}},
    {"Elementary math", "gamma", "The gamma function; Inf at 0 and the negative integers.", {"gamma(x)"}},
    {"Elementary math", "gammaln", "The logarithm of the gamma function, for non-negative x.", {"gammaln(x)"}},
    {"Elementary math", "complex", "A complex number from real and imaginary parts.", {"complex(a)", "complex(a, b)"}},
    {"Elementary math", "eps", "The spacing of doubles at 1, or at x.", {"eps", "eps(x)", "eps('single')"}},
    {"Elementary math", "pi", "The number pi.", {"pi", "pi(m, n)"}},
    {"Elementary math", "Inf", "Infinity.", {"Inf", "Inf(m, n)"}},
    {"Elementary math", "inf", "Infinity.", {"inf", "inf(m, n)"}},
    {"Elementary math", "NaN", "Not a number.", {"NaN", "NaN(m, n)"}},
    {"Elementary math", "nan", "Not a number.", {"nan", "nan(m, n)"}},
    {"Elementary math", "true", "Logical 1.", {"true", "true(m, n)"}},
    {"Elementary math", "false", "Logical 0.", {"false", "false(m, n)"}},
    {"Elementary math", "i", "The imaginary unit.", {"i"}},
    {"Elementary math", "j", "The imaginary unit.", {"j"}},

    // Class limits and integer division
    {"Class limits and integer division", "intmax", "The largest value of an integer class (int32 by default).", {"intmax", "intmax('uint8')"}},
    {"Class limits and integer division", "intmin", "The smallest value of an integer class (int32 by default).", {"intmin", "intmin('int16')"}},
    {"Class limits and integer division", "realmax", "The largest finite double or single.", {"realmax", "realmax('single')"}},
    {"Class limits and integer division", "realmin", "The smallest normalised double or single.", {"realmin", "realmin('single')"}},
    {"Class limits and integer division", "flintmax", "The largest integer below which every integer is exact in double (or single).", {"flintmax", "flintmax('single')"}},
    {"Class limits and integer division", "idivide", "Integer division with a chosen rounding (truncation by default).", {"idivide(a, b)", "idivide(a, b, 'round')", "idivide(a, b, 'floor')", "idivide(a, b, 'ceil')"}},

    // Integers and bits
    {"Integers and bits", "factorial", "The product 1*2*...*n of each element (Inf past 170).", {"factorial(n)"}},
    {"Integers and bits", "nchoosek", "The binomial coefficient, or every choice of k elements of a vector as rows.", {"nchoosek(n, k)", "C = nchoosek(v, k)"}},
    {"Integers and bits", "primes", "The primes up to n, as a row.", {"primes(n)"}},
    {"Integers and bits", "isprime", "Whether each element is a prime.", {"isprime(X)"}},
    {"Integers and bits", "gcd", "The greatest common divisor, element by element, with Bezout coefficients g = a.*u + b.*v.", {"gcd(a, b)", "gcd(a, b, c, ...)", "[g, u, v] = gcd(a, b)"}},
    {"Integers and bits", "lcm", "The least common multiple, element by element.", {"lcm(a, b)", "lcm(a, b, c, ...)"}},
    {"Integers and bits", "bitand", "The bits set in both; doubles must be non-negative integers below 2^53.", {"bitand(a, b)"}},
    {"Integers and bits", "bitor", "The bits set in either.", {"bitor(a, b)"}},
    {"Integers and bits", "bitxor", "The bits set in exactly one.", {"bitxor(a, b)"}},
    {"Integers and bits", "bitshift", "The bits moved left by k (right for negative k); bits past the class's width are lost.", {"bitshift(a, k)"}},
    {"Integers and bits", "typecast", "The bytes of a numeric vector read as another numeric class.", {"typecast(x, 'uint8')"}},

    // Reductions
    {"Reductions", "sum", "The sum along a dimension.", {"sum(A)", "sum(A, dim)"}},
    {"Reductions", "prod", "The product along a dimension.", {"prod(A)", "prod(A, dim)"}},
    {"Reductions", "mean", "The mean along a dimension.", {"mean(A)", "mean(A, dim)"}},
    {"Reductions", "cumsum", "The running sum along a dimension.", {"cumsum(A)", "cumsum(A, dim)"}},
    {"Reductions", "cumprod", "The running product along a dimension.", {"cumprod(A)", "cumprod(A, dim)"}},
    {"Reductions", "cummax", "The running largest element along a dimension (NaN skipped), and where it stands.", {"cummax(A)", "cummax(A, dim)", "[m, i] = cummax(A)"}},
    {"Reductions", "cummin", "The running smallest element along a dimension (NaN skipped), and where it stands.", {"cummin(A)", "cummin(A, dim)", "[m, i] = cummin(A)"}},
    {"Reductions", "max", "The largest elements (NaN ignored), or the larger of two arrays.", {"max(A)", "[m, i] = max(A)", "max(A, [], dim)", "max(A, B)"}},
    {"Reductions", "min", "The smallest elements (NaN ignored), or the smaller of two arrays.", {"min(A)", "[m, i] = min(A)", "min(A, [], dim)", "min(A, B)"}},
    {"Reductions", "any", "Whether any element is nonzero, along a dimension.", {"any(A)", "any(A, dim)"}},
    {"Reductions", "all", "Whether all elements are nonzero, along a dimension.", {"all(A)", "all(A, dim)"}},

    // Statistics
    {"Statistics", "median", "The middle value along a dimension (NaN when any is NaN).", {"median(A)", "median(A, dim)"}},
    {"Statistics", "mode", "The most frequent value along a dimension, the smallest of a tie.", {"mode(A)", "[m, f] = mode(A)", "mode(A, dim)"}},
    {"Statistics", "var", "The variance, normalised by n - 1 (weight 0) or n (weight 1).", {"var(A)", "var(A, w)", "var(A, w, dim)"}},
    {"Statistics", "std", "The standard deviation, normalised as var.", {"std(A)", "std(A, w)", "std(A, w, dim)"}},
    {"Statistics", "histc", "Counts between edges; the last edge is a bin of its own.", {"n = histc(x, edges)", "[n, bin] = histc(x, edges)"}},
    {"Statistics", "histcounts", "Counts in bins [e(k), e(k+1)), the last bin closed.", {"n = histcounts(x)", "histcounts(x, nbins)", "[n, edges] = histcounts(x, edges)"}},
    {"Statistics", "accumarray", "Values added up at their subscripts, or gathered in a column for a function (1x1 cells make a cell result).", {"accumarray(subs, vals)", "accumarray(subs, vals, sz)", "accumarray(subs, vals, sz, fun)", "accumarray(subs, vals, [], @max, fill)", "accumarray(subs, vals, [], @(x) {x})"}},
    {"Statistics", "prctile", "Percentiles along a dimension, interpolated between the sorted values (NaN left out).", {"prctile(x, p)", "prctile(x, [25 50 75])", "prctile(x, p, dim)"}},
    {"Statistics", "quantile", "Quantiles for probabilities from 0 to 1, or n evenly spaced ones.", {"quantile(x, p)", "quantile(x, n)", "quantile(x, p, dim)"}},

    // Sets
    {"Sets", "unique", "The distinct values, sorted or in order of appearance.", {"C = unique(A)", "[C, ia, ic] = unique(A)", "unique(A, 'stable')", "unique(A, 'rows')", "unique(A, 'last')"}},
    {"Sets", "ismember", "Which elements (or rows) are in a set, and where.", {"tf = ismember(A, S)", "[tf, loc] = ismember(A, S)", "ismember(A, S, 'rows')"}},
    {"Sets", "setdiff", "The distinct values of A that are not in B.", {"C = setdiff(A, B)", "[C, ia] = setdiff(A, B)", "setdiff(A, B, 'stable')", "setdiff(A, B, 'rows')"}},
    {"Sets", "intersect", "The distinct values in both A and B.", {"C = intersect(A, B)", "[C, ia, ib] = intersect(A, B)", "intersect(A, B, 'stable')"}},
    {"Sets", "union", "The distinct values in A or B.", {"C = union(A, B)", "[C, ia, ib] = union(A, B)", "union(A, B, 'stable')"}},

    // Numerical analysis
    {"Numerical analysis", "diff", "Differences between neighbours along a dimension, repeated n times.", {"diff(x)", "diff(x, n)", "diff(x, n, dim)"}},
    {"Numerical analysis", "trapz", "The integral by the trapezoid rule.", {"trapz(y)", "trapz(x, y)", "trapz(..., dim)"}},
    {"Numerical analysis", "interp1", "One-dimensional interpolation: linear, nearest, previous, next, a not-a-knot cubic spline or a shape-preserving cubic (the cubics extrapolate).", {"interp1(x, v, xq)", "interp1(x, v, xq, 'nearest')", "interp1(x, v, xq, 'spline')", "interp1(x, v, xq, 'pchip')", "interp1(x, v, xq, 'linear', 'extrap')", "interp1(x, v, xq, method, value)", "interp1(v, xq)"}},
    {"Numerical analysis", "polyfit", "The least-squares polynomial of degree n through the points.", {"p = polyfit(x, y, n)"}},
    {"Numerical analysis", "polyval", "A polynomial evaluated at each element.", {"polyval(p, x)"}},
    {"Numerical analysis", "roots", "The roots of a polynomial.", {"roots(p)"}},
    {"Numerical analysis", "conv", "The convolution of two vectors (the product of polynomials).", {"conv(a, b)", "conv(a, b, 'same')", "conv(a, b, 'valid')"}},
    {"Numerical analysis", "filter", "A rational transfer function applied along a dimension.", {"y = filter(b, a, x)", "filter(b, a, x, zi)", "filter(b, a, x, [], dim)", "[y, zf] = filter(...)"}},

    // Solvers and integration
    {"Solvers and integration", "fzero", "A zero of a function of one variable, from an interval where it changes sign or a start point.", {"x = fzero(f, [a b])", "x = fzero(f, x0)", "[x, fval, exitflag] = fzero(f, x0, options)"}},
    {"Solvers and integration", "fminsearch", "A minimum of a function of several variables by the Nelder-Mead simplex search.", {"x = fminsearch(f, x0)", "[x, fval, exitflag] = fminsearch(f, x0, options)"}},
    {"Solvers and integration", "integral", "A definite integral by adaptive Gauss-Kronrod quadrature; the limits may be infinite.", {"integral(f, a, b)", "integral(f, a, b, 'AbsTol', 1e-12, 'RelTol', 1e-9)", "integral(f, a, b, 'ArrayValued', true)"}},
    {"Solvers and integration", "ode45", "Solves y' = f(t, y) by the Dormand-Prince pair with an adaptive step.", {"[t, y] = ode45(f, [t0 tfinal], y0)", "[t, y] = ode45(f, [t0 t1 ... tfinal], y0)", "[t, y] = ode45(f, tspan, y0, options)", "sol = ode45(...)"}},
    {"Solvers and integration", "optimset", "Options for fzero and fminsearch: TolX, TolFun, MaxIter, MaxFunEvals.", {"options = optimset('TolX', 1e-8)", "optimset(options, name, value)"}},
    {"Solvers and integration", "odeset", "Options for ode45: RelTol, AbsTol, MaxStep, InitialStep, Refine.", {"options = odeset('RelTol', 1e-6)", "odeset(options, name, value)"}},

    // Linear algebra
    {"Linear algebra", "eig", "Eigenvalues, and eigenvectors with two results.", {"e = eig(A)", "[V, D] = eig(A)"}},
    {"Linear algebra", "inv", "The inverse of a square matrix (warns when it is singular).", {"inv(A)"}},
    {"Linear algebra", "det", "The determinant.", {"det(A)"}},
    {"Linear algebra", "cond", "The condition number: in the 2-norm by singular values, or in the 1, Inf or Frobenius norm.", {"cond(A)", "cond(A, 1)", "cond(A, Inf)", "cond(A, 'fro')"}},
    {"Linear algebra", "expm", "The matrix exponential.", {"expm(A)"}},
    {"Linear algebra", "dot", "The sum of conj(a) .* b, along a dimension.", {"dot(a, b)", "dot(A, B, dim)"}},
    {"Linear algebra", "cross", "The vector product of 3-element vectors, along the first dimension of length 3.", {"cross(a, b)", "cross(A, B, dim)"}},
    {"Linear algebra", "norm", "Vector norms, and the 1, 2, Inf and Frobenius norms of matrices.", {"norm(v)", "norm(v, p)", "norm(A)", "norm(A, 1)", "norm(A, Inf)", "norm(A, 'fro')"}},
    {"Linear algebra", "rank", "The number of singular values above the tolerance.", {"rank(A)", "rank(A, tol)"}},
    {"Linear algebra", "trace", "The sum of the diagonal.", {"trace(A)"}},
    {"Linear algebra", "kron", "The Kronecker product.", {"kron(A, B)"}},
    {"Linear algebra", "pinv", "The pseudo-inverse.", {"pinv(A)", "pinv(A, tol)"}},
    {"Linear algebra", "null", "An orthonormal basis of the null space.", {"null(A)"}},
    {"Linear algebra", "orth", "An orthonormal basis of the range.", {"orth(A)"}},
    {"Linear algebra", "lu", "The LU decomposition with row pivoting.", {"Y = lu(A)", "[L, U] = lu(A)", "[L, U, P] = lu(A)"}},
    {"Linear algebra", "qr", "The QR decomposition, full or economy size.", {"R = qr(A)", "[Q, R] = qr(A)", "[Q, R] = qr(A, 0)"}},
    {"Linear algebra", "chol", "The Cholesky factor R with R'*R = A.", {"R = chol(A)", "[R, p] = chol(A)"}},
    {"Linear algebra", "svd", "Singular values, and the singular value decomposition, of real or complex matrices.", {"s = svd(A)", "[U, S, V] = svd(A)", "[U, S, V] = svd(A, 0)"}},

    // Random numbers
    {"Random numbers", "rand", "Uniform random numbers in (0, 1).", {"rand", "rand(n)", "rand(m, n, ...)", "rand(..., 'single')"}},
    {"Random numbers", "randn", "Normally distributed random numbers.", {"randn", "randn(n)", "randn(m, n, ...)"}},
    {"Random numbers", "randi", "Random integers from 1 to imax, or from imin to imax.", {"randi(imax)", "randi(imax, m, n)", "randi([imin imax], m, n)", "randi(..., 'int32')"}},
    {"Random numbers", "randperm", "A random permutation of 1 to n, or k distinct values of it.", {"randperm(n)", "randperm(n, k)"}},
    {"Random numbers", "rng", "Seeds the generator; gives the settings in force before.", {"rng(seed)", "rng('default')", "rng('shuffle')", "s = rng", "rng(s)"}},

    // Text
    {"Text", "disp", "Shows a value without its name.", {"disp(A)"}},
    {"Text", "fprintf", "Formatted text to the command window (1, 2) or to a file.", {"fprintf(format, values...)", "fprintf(fid, format, values...)"}},
    {"Text", "sprintf", "Formatted text as a value; a number given to %s or %c is a character code.", {"s = sprintf(format, values...)"}},
    {"Text", "num2str", "A number or matrix as text, columns aligned.", {"num2str(x)", "num2str(x, digits)", "num2str(x, format)"}},
    {"Text", "int2str", "Numbers rounded and shown as text.", {"int2str(x)"}},
    {"Text", "mat2str", "Text that evaluates back to the matrix.", {"mat2str(A)", "mat2str(A, digits)"}},
    {"Text", "str2num", "Numbers read from text; nothing in it runs as a command.", {"x = str2num(s)", "[x, ok] = str2num(s)"}},
    {"Text", "str2double", "A number read from text, or NaN; over a cell, one per item.", {"str2double(s)", "str2double(c)"}},
    {"Text", "strcmp", "Whether texts are equal; item by item over cells.", {"strcmp(a, b)"}},
    {"Text", "strcmpi", "Whether texts are equal, ignoring case.", {"strcmpi(a, b)"}},
    {"Text", "strncmp", "Whether texts agree in their first n characters; item by item over cells.", {"strncmp(a, b, n)"}},
    {"Text", "strncmpi", "strncmp ignoring case.", {"strncmpi(a, b, n)"}},
    {"Text", "isequal", "Whether values are equal in size, class kind and content.", {"isequal(A, B, ...)"}},
    {"Text", "upper", "Text in capitals; over a cell, item by item.", {"upper(s)"}},
    {"Text", "lower", "Text in small letters; over a cell, item by item.", {"lower(s)"}},
    {"Text", "strtrim", "Text without leading and trailing white space.", {"strtrim(s)"}},
    {"Text", "strrep", "Every occurrence of a text replaced.", {"strrep(s, from, to)"}},
    {"Text", "strcat", "Texts joined, losing their trailing blanks; over cells, item by item.", {"strcat(a, b, ...)"}},
    {"Text", "strsplit", "Text split at delimiters (white space by default).", {"strsplit(s)", "strsplit(s, delimiter)", "strsplit(s, {d1, d2})", "strsplit(..., 'CollapseDelimiters', false)"}},
    {"Text", "strjoin", "The texts of a cell joined with a delimiter (a blank by default).", {"strjoin(c)", "strjoin(c, delimiter)"}},
    {"Text", "strfind", "Where a pattern starts in a text (overlapping).", {"strfind(s, pattern)", "strfind(c, pattern)"}},
    {"Text", "contains", "Whether a text holds a pattern (any of a cell of patterns).", {"contains(s, pattern)", "contains(s, pattern, 'IgnoreCase', true)"}},
    {"Text", "startsWith", "Whether a text starts with a pattern.", {"startsWith(s, pattern)", "startsWith(s, pattern, 'IgnoreCase', true)"}},
    {"Text", "endsWith", "Whether a text ends with a pattern.", {"endsWith(s, pattern)", "endsWith(s, pattern, 'IgnoreCase', true)"}},
    {"Text", "blanks", "A text of n blanks.", {"blanks(n)"}},
    {"Text", "deblank", "Text without trailing white space and nulls.", {"deblank(s)", "deblank(c)"}},
    {"Text", "strtok", "The first token of a text, and the rest from the delimiter after it.", {"token = strtok(s)", "[token, rest] = strtok(s, delimiters)", "strtok(c)"}},
    {"Text", "sscanf", "Values read from text by a format applied again and again; %s and %c alone give text.", {"A = sscanf(s, format)", "sscanf(s, format, n)", "sscanf(s, format, [m n])", "[A, count, errmsg, next] = sscanf(...)"}},
    {"Text", "isspace", "Which characters are white space (all false for a value that is not text).", {"isspace(s)"}},
    {"Text", "isletter", "Which characters are ASCII letters.", {"isletter(s)"}},
    {"Text", "isstrprop", "Which characters are of a class: alpha, digit, alphanum, lower, upper, wspace, punct, cntrl, xdigit, graphic, print, ascii.", {"isstrprop(s, 'digit')", "isstrprop(c, 'alpha')"}},
    {"Text", "dec2bin", "Whole numbers in binary, as rows of text.", {"dec2bin(d)", "dec2bin(d, width)"}},
    {"Text", "dec2hex", "Whole numbers in hexadecimal, as rows of text.", {"dec2hex(d)", "dec2hex(d, width)"}},
    {"Text", "bin2dec", "Binary text read as numbers.", {"bin2dec(s)"}},
    {"Text", "hex2dec", "Hexadecimal text read as numbers.", {"hex2dec(s)"}},

    // Regular expressions
    {"Regular expressions", "regexp", "Matches of a regular expression: starts, ends, tokens, matches, names, pieces.", {"[s, e, te, m, t, nm, sp] = regexp(str, expr)", "regexp(str, expr, 'match')", "regexp(str, expr, 'tokens')", "regexp(str, expr, 'names')", "regexp(str, expr, 'split')", "regexp(..., 'once')", "regexp(..., 'ignorecase')"}},
    {"Regular expressions", "regexpi", "regexp ignoring case.", {"regexpi(str, expr, ...)"}},
    {"Regular expressions", "regexprep", "Matches replaced: $0 the match, $N a token, $<name> a named one.", {"regexprep(str, expr, rep)", "regexprep(str, expr, rep, 'once')", "regexprep(str, expr, rep, 'ignorecase')"}},

    // Structs, cells and sparse matrices
    {"Structs, cells and sparse matrices", "struct", "A struct, or a struct array from cell values.", {"struct('a', 1, 'b', 2)", "struct('a', {1, 2})"}},
    {"Structs, cells and sparse matrices", "fieldnames", "The field names of a struct, as a cell column.", {"fieldnames(s)"}},
    {"Structs, cells and sparse matrices", "isfield", "Whether a struct has a field (or each of a cell of names).", {"isfield(s, 'a')", "isfield(s, {'a', 'b'})"}},
    {"Structs, cells and sparse matrices", "rmfield", "A struct without a field.", {"rmfield(s, 'a')"}},
    {"Structs, cells and sparse matrices", "cell", "A cell array of empty items.", {"cell(n)", "cell(m, n)"}},
    {"Structs, cells and sparse matrices", "sparse", "A sparse matrix, from a full one or from positions and values.", {"sparse(A)", "sparse(m, n)", "sparse(i, j, v)", "sparse(i, j, v, m, n)"}},
    {"Structs, cells and sparse matrices", "full", "A sparse matrix made full.", {"full(S)"}},
    {"Structs, cells and sparse matrices", "nnz", "The number of nonzero elements.", {"nnz(A)"}},
    {"Structs, cells and sparse matrices", "num2cell", "Each element in a cell of its own, or whole slices along dimensions.", {"num2cell(A)", "num2cell(A, dim)"}},
    {"Structs, cells and sparse matrices", "cell2mat", "The arrays of a cell joined into one, row of cells by row of cells.", {"cell2mat(C)"}},
    {"Structs, cells and sparse matrices", "deal", "Copies its inputs to its outputs, or one input to every output.", {"[a, b] = deal(x, y)", "[a, b] = deal(x)"}},
    {"Structs, cells and sparse matrices", "struct2cell", "The field values of a struct as a cell, one row per field.", {"struct2cell(s)"}},
    {"Structs, cells and sparse matrices", "cell2struct", "A struct array whose fields are the cells along a dimension.", {"cell2struct(C, fields)", "cell2struct(C, fields, dim)"}},
    {"Structs, cells and sparse matrices", "getfield", "A field, through nested fields and subscripts; of a struct array, the first record's.", {"getfield(s, 'a')", "getfield(s, 'a', 'b')", "getfield(s, {k}, 'a')"}},
    {"Structs, cells and sparse matrices", "setfield", "A struct with a field set, making missing fields on the way.", {"s = setfield(s, 'a', v)", "s = setfield(s, 'a', 'b', v)", "s = setfield(s, {k}, 'a', v)"}},

    // Errors and warnings
    {"Errors and warnings", "error", "Ends the statement with a message, formatted when values follow, with an optional identifier.", {"error(message)", "error(format, values...)", "error(id, format, values...)"}},
    {"Errors and warnings", "warning", "Shows a warning and goes on.", {"warning(message)", "warning(format, values...)", "warning('off', id)"}},
    {"Errors and warnings", "rethrow", "Raises a caught error again, with its identifier and stack.", {"rethrow(e)"}},
    {"Errors and warnings", "throw", "Raises an exception value as an error.", {"throw(e)"}},
    {"Errors and warnings", "MException", "An exception value from an identifier and a formatted message.", {"MException(id, format, values...)"}},
    {"Errors and warnings", "lasterr", "The message of the last error.", {"lasterr"}},

    // Functions and handles
    {"Functions and handles", "feval", "Calls a function by name or handle.", {"feval(f, args...)", "[a, b] = feval(f, args...)"}},
    {"Functions and handles", "cellfun", "A function applied to every cell; 'UniformOutput', false gives cells.", {"cellfun(f, C)", "cellfun(f, C, D, ...)", "cellfun(..., 'UniformOutput', false)", "cellfun(..., 'ErrorHandler', g)"}},
    {"Functions and handles", "arrayfun", "A function applied to every element; 'UniformOutput', false gives cells.", {"arrayfun(f, A)", "arrayfun(f, A, B, ...)", "arrayfun(..., 'UniformOutput', false)", "arrayfun(..., 'ErrorHandler', g)"}},
    {"Functions and handles", "func2str", "The text of a function handle.", {"func2str(f)"}},
    {"Functions and handles", "str2func", "A function handle from a name or from the text of an anonymous function.", {"str2func('name')", "str2func('@(x) x + 1')"}},
    {"Functions and handles", "evalin", "Runs text as commands in the base or caller workspace.", {"evalin('base', text)", "evalin('caller', text)"}},

    // Search path
    {"Search path", "addpath", "Puts folders on the search path, at the front or the end.", {"addpath(folder, ...)", "addpath(folder, '-end')"}},
    {"Search path", "rmpath", "Takes folders off the search path.", {"rmpath(folder, ...)"}},
    {"Search path", "path", "The search path, shown or returned.", {"path", "p = path"}},
    {"Search path", "genpath", "A folder and every folder below it, as a path text.", {"genpath(folder)"}},

    // Session
    {"Session", "whos", "The variables with their size, bytes and class.", {"whos", "whos NAME ..."}},
    {"Session", "who", "The variable names.", {"who", "c = who"}},
    {"Session", "clear", "Removes variables, or all variables and loaded modules.", {"clear", "clear NAME ...", "clear all", "clear functions"}},
    {"Session", "cd", "The current folder, or changes it.", {"cd", "cd FOLDER"}},
    {"Session", "pwd", "The current folder.", {"pwd"}},
    {"Session", "exist", "What a name is: 1 variable, 2 file, 3 module, 5 built-in, 7 folder, 0 none.", {"exist(name)", "exist(name, 'var')", "exist(name, 'file')", "exist(name, 'dir')"}},
    {"Session", "which", "Where a name resolves to.", {"which NAME"}},
    {"Session", "format", "The display format of numbers.", {"format short", "format long"}},
    {"Session", "tic", "Starts a stopwatch.", {"tic", "t = tic"}},
    {"Session", "toc", "The seconds since tic.", {"toc", "toc(t)", "e = toc"}},
    {"Session", "help", "This help, or what a built-in, module or script is.", {"help", "help NAME"}},
    {"Session", "exit", "Ends the session, with an exit code.", {"exit", "exit(code)"}},
    {"Session", "quit", "Ends the session, with an exit code.", {"quit", "quit(code)"}},
    {"Session", "clc", "Accepted; the command window is not cleared.", {"clc"}},
    {"Session", "more", "Accepted; output is never paged.", {"more off"}},
    {"Session", "eval", "Runs text as commands, with a fallback on error.", {"eval(text)", "eval(text, fallback)"}},
    {"Session", "assignin", "Sets a variable in the base or caller workspace.", {"assignin('base', name, value)"}},
    {"Session", "isolate", "Runs a module in a module host of its own, so that its faults end only the call.", {"isolate NAME", "isolate('NAME', seconds)"}},
    {"Session", "tvstats", "The live counts of host arrays, for checking that nothing leaks.", {"tvstats"}},
    {"Session", "input", "Reads a line of standard input: numbers, or text with 's'.", {"x = input(prompt)", "s = input(prompt, 's')"}},

    // Dates and time
    {"Dates and time", "clock", "The date and time now as [year month day hour minute seconds].", {"c = clock"}},
    {"Dates and time", "now", "The date and time now as a day number.", {"now"}},
    {"Dates and time", "datenum", "A date as a day number (1 is 1 January of year 0).", {"datenum(y, m, d)", "datenum(y, m, d, h, mi, s)", "datenum([y m d h mi s])", "datenum('2024-03-01 12:30')"}},
    {"Dates and time", "datestr", "Dates as text, in a format of letters or a format number.", {"datestr(d)", "datestr(d, 'yyyy-mm-dd HH:MM:SS')", "datestr(d, 31)", "datestr([y m d h mi s])"}},
    {"Dates and time", "datevec", "Dates as rows [y m d h mi s], from day numbers or from text.", {"V = datevec(D)", "V = datevec('2024-03-01 12:30:00')", "[y, m, d, h, mi, s] = datevec(D)"}},
    {"Dates and time", "weekday", "The day of the week, 1 for Sunday, and its name.", {"n = weekday(D)", "[n, name] = weekday(D)", "[n, name] = weekday(D, 'long')"}},
    {"Dates and time", "etime", "The seconds from one clock vector to another.", {"etime(t1, t0)"}},
    {"Dates and time", "cputime", "Seconds of processor time used by the host.", {"cputime"}},
    {"Dates and time", "pause", "Waits a number of seconds.", {"pause(seconds)"}},

    // Files and folders
    {"Files and folders", "fopen", "Opens a file; modes r, w, a, r+, w+, a+ with t or b; gives a file number, or -1 and a message.", {"fid = fopen(name, mode)", "[fid, msg] = fopen(name, mode)"}},
    {"Files and folders", "fclose", "Closes a file, or every open file.", {"fclose(fid)", "fclose('all')"}},
    {"Files and folders", "fwrite", "Writes the elements of an array as bytes or numbers of a class.", {"fwrite(fid, A)", "fwrite(fid, A, 'int16')"}},
    {"Files and folders", "fread", "Reads numbers of a class from a file.", {"A = fread(fid)", "fread(fid, n)", "fread(fid, n, 'uint8')"}},
    {"Files and folders", "fgetl", "Reads a line without its line end; -1 at the end of the file; fid 0 is standard input.", {"line = fgetl(fid)", "line = fgetl(0)"}},
    {"Files and folders", "fgets", "Reads a line with its line end; -1 at the end of the file.", {"line = fgets(fid)"}},
    {"Files and folders", "feof", "Whether the end of a file has been reached.", {"feof(fid)"}},
    {"Files and folders", "frewind", "Goes back to the start of a file.", {"frewind(fid)"}},
    {"Files and folders", "ftell", "The position in a file.", {"ftell(fid)"}},
    {"Files and folders", "fseek", "Moves to a position in a file.", {"fseek(fid, offset, origin)"}},
    {"Files and folders", "fileread", "The whole of a file as text.", {"text = fileread(name)"}},
    {"Files and folders", "textscan", "Columns read from text or an open file: %f doubles, %d int32, %s a cell of texts.", {"C = textscan(fid, format)", "textscan(text, format)", "textscan(..., n)", "textscan(..., 'Delimiter', ',')", "textscan(..., 'HeaderLines', k)", "[C, position] = textscan(...)"}},
    {"Files and folders", "fscanf", "Values read from an open file by a format, as sscanf reads them; the file is left after them.", {"A = fscanf(fid, format)", "fscanf(fid, format, [m n])", "[A, count, errmsg] = fscanf(...)"}},
    {"Files and folders", "delete", "Deletes files.", {"delete(name)", "delete NAME"}},
    {"Files and folders", "mkdir", "Makes a folder.", {"mkdir(name)", "[ok, msg] = mkdir(name)"}},
    {"Files and folders", "rmdir", "Removes a folder.", {"rmdir(name)", "rmdir(name, 's')"}},
    {"Files and folders", "isfile", "Whether a name is a file.", {"isfile(name)"}},
    {"Files and folders", "isfolder", "Whether a name is a folder.", {"isfolder(name)"}},
    {"Files and folders", "dir", "The files of a folder, shown or as a struct array.", {"dir", "dir(pattern)", "d = dir(folder)"}},
    {"Files and folders", "ls", "The names in a folder.", {"ls", "ls(folder)"}},
    {"Files and folders", "fullfile", "A path made of parts.", {"fullfile(part, ...)"}},
    {"Files and folders", "fileparts", "The folder, name and extension of a path.", {"[folder, name, ext] = fileparts(path)"}},
    {"Files and folders", "filesep", "The character between the parts of a path.", {"filesep"}},
    {"Files and folders", "tempdir", "The folder for temporary files.", {"tempdir"}},
    {"Files and folders", "tempname", "A name for a temporary file.", {"tempname"}},
    {"Files and folders", "dlmread", "A numeric matrix read from a delimited text file.", {"dlmread(name)", "dlmread(name, delimiter)", "dlmread(name, delimiter, r, c)"}},
    {"Files and folders", "csvread", "A numeric matrix read from a comma-separated file.", {"csvread(name)", "csvread(name, r, c)"}},
    {"Files and folders", "dlmwrite", "A numeric matrix written to a delimited text file.", {"dlmwrite(name, M)", "dlmwrite(name, M, delimiter)"}},
    {"Files and folders", "csvwrite", "A numeric matrix written to a comma-separated file.", {"csvwrite(name, M)"}},
    {"Files and folders", "readmatrix", "A numeric matrix read from a text file.", {"readmatrix(name)"}},
    {"Files and folders", "writematrix", "A numeric matrix written to a text file.", {"writematrix(M, name)"}},
    {"Files and folders", "save", "Writes variables to a data file of the host's own format, or one matrix as text.", {"save FILE", "save FILE x y", "save FILE x -ascii", "save(name, 'x')"}},
    {"Files and folders", "load", "Reads variables from a data file (or a numeric text file).", {"load FILE", "load FILE x y", "S = load(name)"}},

    // Figures (registered where figures are linked in)
    {"Figures", "plot", "Lines through points, with a style text and line properties; gives the line handles.", {"plot(y)", "plot(x, y)", "plot(x, y, style, ...)", "plot(x, y, 'LineWidth', w, 'Color', c, 'DisplayName', name)", "h = plot(...)"}},
    {"Figures", "semilogx", "plot with a logarithmic x axis.", {"semilogx(x, y, ...)"}},
    {"Figures", "semilogy", "plot with a logarithmic y axis.", {"semilogy(x, y, ...)"}},
    {"Figures", "loglog", "plot with both axes logarithmic.", {"loglog(x, y, ...)"}},
    {"Figures", "stairs", "A staircase through the points.", {"stairs(y)", "stairs(x, y, ...)"}},
    {"Figures", "area", "The area between a curve and zero, filled.", {"area(y)", "area(x, y)", "area(x, y, ...)"}},
    {"Figures", "bar", "A bar chart.", {"bar(y)", "bar(x, y)", "bar(x, y, width, colour)"}},
    {"Figures", "histogram", "The counts of histcounts as touching bars over the bins.", {"histogram(x)", "histogram(x, nbins)", "histogram(x, edges)", "h = histogram(...)"}},
    {"Figures", "scatter", "Points as markers.", {"scatter(x, y)", "scatter(x, y, size, colour, 'filled')"}},
    {"Figures", "figure", "Makes a figure current (a new one without a number).", {"figure", "figure(n)", "f = figure"}},
    {"Figures", "hold", "Whether new plots add to the axes or replace what is there.", {"hold on", "hold off", "hold"}},
    {"Figures", "grid", "The grid lines of the current axes.", {"grid on", "grid off"}},
    {"Figures", "title", "The title of the current axes.", {"title(text)", "title(text, 'Interpreter', 'none')"}},
    {"Figures", "xlabel", "The label of the x axis.", {"xlabel(text)"}},
    {"Figures", "ylabel", "The label of the y axis.", {"ylabel(text)"}},
    {"Figures", "clf", "Clears the current figure.", {"clf"}},
    {"Figures", "close", "Closes the current figure, one figure, or all.", {"close", "close(n)", "close all"}},
    {"Figures", "gcf", "The current figure's handle.", {"gcf"}},
    {"Figures", "gca", "The current axes' handle.", {"gca"}},
    {"Figures", "subplot", "Makes axes m x n cell p current.", {"subplot(m, n, p)"}},
    {"Figures", "axis", "The limits of both axes, or a way of choosing them.", {"axis([x0 x1 y0 y1])", "axis tight", "axis equal", "axis auto", "axis off", "v = axis"}},
    {"Figures", "xlim", "The limits of the x axis.", {"xlim([x0 x1])", "v = xlim"}},
    {"Figures", "ylim", "The limits of the y axis.", {"ylim([y0 y1])", "v = ylim"}},
    {"Figures", "xticks", "The tick positions of the x axis.", {"xticks(v)", "v = xticks"}},
    {"Figures", "yticks", "The tick positions of the y axis.", {"yticks(v)", "v = yticks"}},
    {"Figures", "legend", "A legend of the plotted lines.", {"legend(labels...)", "legend(..., 'Location', where)", "legend off"}},
    {"Figures", "text", "Text placed at a point of the axes.", {"text(x, y, s)"}},
    {"Figures", "set", "Sets properties of a figure, axes or line handle.", {"set(h, name, value, ...)"}},
    {"Figures", "get", "Reads a property of a handle.", {"get(h, name)"}},
    {"Figures", "print", "Writes the current figure as PNG (at a resolution) or SVG.", {"print -dpng FILE", "print -dpng -r200 FILE", "print -dsvg FILE"}},
    {"Figures", "saveas", "Writes a figure as PNG or SVG, by the file's extension or a named format.", {"saveas(fig, file)", "saveas(fig, file, 'svg')"}},
    };
    // Returned by reference, so that going through the rows does not copy the forms of every
    // built-in. The reference stays valid after the call because the table is static.
    return table;
}

}  // namespace

// Lists the names in the order of the table, starting with zeros and ending with saveas. It reads
// the table directly and so does not depend on describeCoreBuiltins having run. The names are
// those that have a description, not those that are registered: the figure commands are included
// even where no figures are linked in, so a caller that compares this list with the registry must
// expect names that the registry lacks.
std::vector<std::string> describedBuiltinNames()
{
    // A new vector of strings for each call, which the caller owns and may sort or change without
    // touching the table.
    std::vector<std::string> names;
    for (const Entry &e : entries()) names.push_back(e.name);
    return names;
}

// Hands every row to describeBuiltin, in the order of the table. The registry is not consulted
// here, so rows are passed on for built-ins that may not be registered, the figure commands among
// them. It may be called from more than one place: the rows are handed over the first time only.
void describeCoreBuiltins()
{
    // Kept for the whole process, not for each interpreter or session, and never reset.
    static bool done = false;
    if (done) return;
    // Set before the loop and not after it, so that a call made while the rows are being handed
    // over returns at once instead of starting again from the first row.
    done = true;
    // The name goes separately as the key, and the braces hold the rest in the order family, line,
    // forms, which is the order of Entry with the name left out. The row for eye becomes the key
    // "eye" with "Building arrays", "The identity matrix." and its two forms. Family and line are
    // both plain text, so swapping them here would compile and put the sentences where the
    // headings belong.
    for (const Entry &e : entries()) describeBuiltin(e.name, {e.family, e.line, e.forms});
}

}  // namespace lang
