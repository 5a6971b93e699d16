// The interpreter's own built-ins, registered once per process by family.
#ifndef TARVEK_LANG_BUILTIN_FAMILIES_H
#define TARVEK_LANG_BUILTIN_FAMILIES_H

namespace lang {

void registerCoreBuiltins();  // all of the families below, once

void registerTypeBuiltins();     // size, class tests, conversions
void registerArrayBuiltins();    // zeros, ones, reshape, repmat, ...
void registerMathBuiltins();     // element-wise functions
void registerReduceBuiltins();   // sum, prod, max, min, ...
void registerTextBuiltins();     // disp, fprintf, sprintf, num2str
void registerErrorBuiltins();    // error, warning, rethrow, lasterr, MException, throw
void registerFunctionBuiltins(); // feval, cellfun, arrayfun, func2str, str2func
void registerDataBuiltins();     // struct, cell, fields, sparse, full
void registerLinalgBuiltins();   // eig
void registerSessionBuiltins();  // who, whos, clear, cd, exist, which, format, tic, toc, help
void registerPathBuiltins();     // addpath, rmpath, path, genpath
void registerFileBuiltins();     // fopen, fclose, fread, fwrite, fgetl, fseek, fileread
void registerFolderBuiltins();   // dir, mkdir, delete, fullfile, fileparts, tempname
void registerDelimitedBuiltins();  // dlmread, dlmwrite, csvread, readmatrix, writematrix
void registerSaveLoadBuiltins();   // save, load

}  // namespace lang

#endif
