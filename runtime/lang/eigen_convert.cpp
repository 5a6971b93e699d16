/*
 * Copies values into Eigen matrices and results back into values, one element at a time by linear
 * index. The loops rely on both sides numbering their elements in the same order, which for
 * Eigen's default storage is down the columns.
 */
#include "eigen_convert.h"

namespace lang {

Eigen::MatrixXd realOf(const Value &a)
{
    Eigen::MatrixXd m(a.rows(), a.cols());
    for (uint64_t k = 0; k < a.numel(); ++k) m.data()[k] = a.elementAsDouble(k);
    return m;
}

Eigen::MatrixXcd complexOf(const Value &a)
{
    Eigen::MatrixXcd m(a.rows(), a.cols());
    for (uint64_t k = 0; k < a.numel(); ++k) m.data()[k] = {a.elementAsDouble(k), a.imagAsDouble(k)};
    return m;
}

Value column(const Eigen::VectorXd &v)
{
    Value r = Value::matrix(v.size(), 1);
    for (Eigen::Index k = 0; k < v.size(); ++k) r.re()[k] = v[k];
    return r;
}

Value column(const Eigen::VectorXcd &v)
{
    Value r = Value::matrix(v.size(), 1, ClassId::Double, true);
    for (Eigen::Index k = 0; k < v.size(); ++k) {
        r.re()[k] = v[k].real();
        r.im()[k] = v[k].imag();
    }
    // The imaginary part had to be allocated before the numbers were known, so it can be dropped
    // only now that both parts are filled.
    r.dropZeroImag();
    return r;
}

Value matrix(const Eigen::MatrixXd &m)
{
    Value r = Value::matrix(m.rows(), m.cols());
    for (Eigen::Index k = 0; k < m.size(); ++k) r.re()[k] = m.data()[k];
    return r;
}

Value matrix(const Eigen::MatrixXcd &m)
{
    Value r = Value::matrix(m.rows(), m.cols(), ClassId::Double, true);
    for (Eigen::Index k = 0; k < m.size(); ++k) {
        r.re()[k] = m.data()[k].real();
        r.im()[k] = m.data()[k].imag();
    }
    r.dropZeroImag();
    return r;
}

}  // namespace lang
