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
void registerSetBuiltins();        // unique, ismember, setdiff, intersect, union
void registerStatsBuiltins();      // median, mode, var, std, histograms, accumarray
void registerNumericalBuiltins();  // diff, trapz, interp1, polynomials, filter
void registerFactorBuiltins();     // norm, rank, pinv, lu, qr, chol, svd, ...
void registerRearrangeBuiltins();  // flip, circshift, permute, squeeze, sortrows, magic
void registerStringBuiltins();     // strcat, strsplit, strjoin, strfind, contains, ...
void registerRegexpBuiltins();     // regexp, regexpi, regexprep
void registerNumberTextBuiltins(); // mat2str, str2num, dec2bin, hex2dec, ...
void registerLimitBuiltins();      // intmax, intmin, realmax, realmin, flintmax, idivide
void registerRandomBuiltins();     // rand, randn, randi, randperm, rng
void registerTimeBuiltins();       // clock, now, datenum, datestr, cputime, pause
void registerConsoleBuiltins();    // input
void registerGridBuiltins();       // diag, triu, tril, meshgrid, ndgrid, logspace
void registerIntegerBuiltins();    // factorial, nchoosek, primes, gcd, lcm, bit operations, typecast
void registerSolverBuiltins();     // fzero, fminsearch, optimset, odeset
void registerIntegrationBuiltins(); // integral, ode45
void registerCellBuiltins();       // num2cell, cell2mat, deal, struct2cell, cell2struct, getfield, setfield
void registerCharBuiltins();       // isspace, isletter, isstrprop
void registerScanBuiltins();       // sscanf, fscanf, textscan
void registerTextPieceBuiltins();  // strip, replace, extractBefore, extractAfter, strlength, validatestring

}  // namespace lang

#endif
