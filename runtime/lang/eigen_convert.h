// Between values and Eigen matrices, for the built-ins that use Eigen's
// decompositions.  Inputs are full numeric 2-D arrays.
#ifndef TARVEK_LANG_EIGEN_CONVERT_H
#define TARVEK_LANG_EIGEN_CONVERT_H

#include <Eigen/Dense>

#include "value.h"

namespace lang {

Eigen::MatrixXd realOf(const Value &a);
Eigen::MatrixXcd complexOf(const Value &a);
// Double columns and matrices; a zero imaginary part is dropped.
Value column(const Eigen::VectorXd &v);
Value column(const Eigen::VectorXcd &v);
Value matrix(const Eigen::MatrixXd &m);
Value matrix(const Eigen::MatrixXcd &m);

}  // namespace lang

#endif
