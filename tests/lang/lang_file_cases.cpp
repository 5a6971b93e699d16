// Files from the language: open files, folders, numeric text files and
// the data files of save and load.  Every case runs in a fresh session
// inside a scratch folder of its own, emptied afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "runtime/lang/session.h"

namespace {

namespace fs = std::filesystem;

// One row of the table. The commands run in one go as a single text, and everything they print
// must match the second text exactly, down to spaces and blank lines. Error and warning lines
// count as printed text, because the runner gives the session one output only.
struct FileCase {
    // Ends at the first zero byte, like any C string. Rows that need a zero character in a file
    // name therefore build it in the language itself, as in ['a' 0 'b'].
    const char *commands;
    // In the commands a doubled backslash reaches the language as an escape such as \n for fprintf
    // to work out, while here a single \n is already the line break that must appear in the
    // output.
    const char *printed;
};

// Rows do not depend on one another, so they can be added or moved freely. Many do rely on a new
// session, though: identifiers 0, 1 and 2 are the standard streams, so the first file opened gets
// 3, and messages such as "3 is not the identifier of an open file" count on that.
const std::vector<FileCase> &fileCases()
{
    // Numbers in the rows can be worked out by hand. Printing 'row %d\n' for 1:3 gives three lines
    // of 6 bytes, so n = 18. In the textscan row the header and two data lines take 4 bytes each,
    // so pos = 12 and fgetl goes on with 'end'. Writing 250, 300 and -5 without a precision stores
    // bytes clamped to 0..255, which read back as 250, 255 and 0. The last save row doubles its
    // cell 80 times, which written out means 2^80 leaves, more than a 64-bit count can hold.
    static const std::vector<FileCase> cases = {
        // Open files: modes, lines, bytes, positions.
        {"fid = fopen('a.txt', 'w'); n = fprintf(fid, 'row %d\\n', 1:3), fclose(fid), fileread('a.txt')",
         "n = 18\nans = 0\nans = 'row 1\nrow 2\nrow 3\n'\n"},
        {"fid = fopen('a.txt', 'w'); fprintf(fid, 'a'); fclose(fid); fid = fopen('a.txt', 'a'); fprintf(fid, 'b'); fclose(fid); fileread('a.txt')",
         "ans = 'ab'\n"},
        {"fid = fopen('a.txt', 'w'); fprintf(fid, 'hello'); fclose(fid); fid = fopen('a.txt', 'r+'); fseek(fid, 1, 'bof'); fprintf(fid, 'EL'); frewind(fid); s = fgetl(fid), fclose(fid);",
         "s = 'hELlo'\n"},
        {"fid = fopen('a.txt', 'w+b'); fprintf(fid, 'xy'); frewind(fid); r = fread(fid, '*char')', fclose(fid);", "r = 'xy'\n"},
        {"fid = fopen('l.txt', 'w'); fprintf(fid, 'one\\r\\ntwo\\n\\nfour'); fclose(fid); fid = fopen('l.txt'); "
         "while ~feof(fid), disp(['[' fgetl(fid) ']']), end, fgetl(fid), frewind(fid); double(fgets(fid)), fgets(fid, 2), fclose(fid);",
         "[one]\n[two]\n[]\n[four]\nans = -1\nans =\n\n   111   110   101    13    10\n\nans = 'tw'\n"},
        {"fid = fopen('b.bin', 'w'); c = fwrite(fid, [1 -2 300], 'int16'), fwrite(fid, pi, 'double'); fwrite(fid, 'AB', 'char'); "
         "fwrite(fid, [250 300 -5]); fclose(fid); fid = fopen('b.bin'); a = fread(fid, 3, 'int16')', p = fread(fid, 1, 'double') == pi, "
         "t = fread(fid, [1 2], '*char'), u = fread(fid, Inf, 'uint8')', class(u), [z, n] = fread(fid), fclose(fid);",
         "c = 3\na =\n\n     1    -2   300\n\np = 1\nt = 'AB'\nu =\n\n   250   255     0\n\nans = 'double'\nz = [](0x1)\nn = 0\n"},
        {"fid = fopen('b.bin', 'w'); fwrite(fid, 1:7); fclose(fid); fid = fopen('b.bin'); A = fread(fid, [2 Inf]), frewind(fid); "
         "B = fread(fid, [2 2], 'uint8=>int8'), class(B), fclose(fid);",
         "A =\n\n   1   3   5   7\n   2   4   6   0\n\nB =\n\n   1   3\n   2   4\n\nans = 'int8'\n"},
        {"fid = fopen('b.bin', 'w'); fwrite(fid, 0:9); fclose(fid); fid = fopen('b.bin'); fseek(fid, 4, 'bof'), ftell(fid), fread(fid, 1), "
         "fseek(fid, -3, 'eof'), fread(fid, 1), fseek(fid, 1, 0), ftell(fid), fseek(fid, -100, 'cof'), ftell(fid), fclose(fid);",
         "ans = 0\nans = 4\nans = 4\nans = 0\nans = 7\nans = 0\nans = 9\nans = -1\nans = 9\n"},
        // textscan leaves an open file just after what it read.
        {"fid = fopen('t.csv', 'w'); fprintf(fid, 'x,y\\n1,2\\n3,4\\nend\\n'); fclose(fid); fid = fopen('t.csv'); "
         "[C, pos] = textscan(fid, '%f %f', 'Delimiter', ',', 'HeaderLines', 1); [C{:}], pos, fgetl(fid), fclose(fid);",
         "ans =\n\n   1   2\n   3   4\n\npos = 12\nans = 'end'\n"},
        {"fid = fopen('t.csv', 'w'); textscan(fid, '%f')", "Error: textscan: the file 't.csv' is open for writing only.\n"},
        {"fid = fopen('f.txt', 'w'); fprintf(fid, 'n 3\\n1 2 3\\n4 5 6\\nrest'); fclose(fid); fid = fopen('f.txt'); h = fscanf(fid, 'n %d'), "
         "A = fscanf(fid, '%f', [3 Inf]), [B, c, m] = fscanf(fid, '%d'), fgetl(fid), fclose(fid);",
         "h = 3\nA =\n\n   1   4\n   2   5\n   3   6\n\nB = [](0x0)\nc = 0\nm = 'Matching failure in format.'\nans = 'rest'\n"},
        {"fscanf(3, '%d')", "Error: fscanf: 3 is not the identifier of an open file.\n"},
        {"fid = fopen('a.txt', 'w'); fopen('all'), [name, mode] = fopen(fid), fclose('all'), fopen('all'), [n2, m2] = fopen(fid), fopen(1)",
         "ans = 3\nname = 'a.txt'\nmode = 'w'\nans = 0\nans = [](1x0)\nn2 = ''\nm2 = ''\nans = '\"stdout\"'\n"},
        {"f1 = fopen('a.txt', 'w'), f2 = fopen('b.txt', 'w'), fclose(f1); f3 = fopen('c.txt', 'w')", "f1 = 3\nf2 = 4\nf3 = 3\n"},
        {"fprintf(1, 'out\\n'); fprintf(2, 'err %d\\n', 2); n = fprintf(2, 'e')", "out\nerr 2\nen = 1\n"},
        // Files that cannot be opened, and identifiers that name no open file.
        {"[fid, msg] = fopen('no_such_file.txt'), fid = fopen('no_such_folder/x.txt', 'w')",
         "fid = -1\nmsg = 'No such file or directory'\nfid = -1\n"},
        {"mkdir d; [fid, msg] = fopen('d')", "fid = -1\nmsg = ''d' is a folder.'\n"},
        {"fopen('a.txt', 'rw')", "Error: fopen: 'rw' is not a file mode; use r, w, a, r+, w+ or a+, with t or b after it.\n"},
        {"fopen('a.txt', 'w', 'ieee-be')", "Error: fopen: only the machine's own byte order (little-endian) is supported, not 'ieee-be'.\n"},
        {"fid = fopen('a.txt', 'w'); fclose(fid); fprintf(fid, 'x')", "Error: fprintf: 3 is not the identifier of an open file.\n"},
        {"fid = fopen('a.txt', 'w'); fclose(fid); fclose(fid)", "Error: fclose: 3 is not the identifier of an open file.\n"},
        {"fgetl(7)", "Error: fgetl: 7 is not the identifier of an open file.\n"},
        {"fread(99)", "Error: fread: 99 is not the identifier of an open file.\n"},
        {"ftell(3.5)", "Error: ftell: 3.5 is not the identifier of an open file.\n"},
        {"fwrite(-1, 1)", "Error: fwrite: -1 is not the identifier of an open file.\n"},
        {"frewind(0)", "Error: frewind: 0 is not the identifier of an open file.\n"},
        {"fclose(1)", "Error: fclose: the standard streams (0, 1 and 2) cannot be closed.\n"},
        {"fclose('some')", "Error: fclose: the argument must be a file identifier or 'all'.\n"},
        {"fid = fopen('a.txt', 'w'); fclose(fid); fid = fopen('a.txt'); fprintf(fid, 'x')",
         "Error: fprintf: the file 'a.txt' is open for reading only.\n"},
        {"fid = fopen('a.txt', 'w'); fgetl(fid)", "Error: fgetl: the file 'a.txt' is open for writing only.\n"},
        {"fid = fopen('a.txt', 'w'); fwrite(fid, 1, 'int7')",
         "Error: fwrite: 'int7' is not a precision; use a class name such as 'uint8', 'int16' or 'double'.\n"},
        {"fid = fopen('a.txt', 'w'); fwrite(fid, {1})",
         "Error: fwrite: a cell value cannot be written; only numbers, text and logical values.\n"},
        {"fid = fopen('a.txt', 'w+'); fread(fid, -1)", "Error: fread: the size must be a nonnegative integer or Inf.\n"},
        {"fid = fopen('a.txt', 'w+'); fread(fid, [1 2 3])", "Error: fread: the size must be n, Inf, [m n] or [m Inf].\n"},
        {"fid = fopen('a.txt', 'w+'); fseek(fid, 0, 'middle')", "Error: fseek: the origin must be 'bof' (-1), 'cof' (0) or 'eof' (1).\n"},
        {"fileread('missing.txt')", "Error: fileread: cannot open the file 'missing.txt': No such file or directory.\n"},
        {"mkdir d; fileread('d')", "Error: fileread: 'd' is a folder, not a file.\n"},
        {"fileread('')", "Error: fileread: the file name is empty.\n"},
        {"fileread(['a' 0 'b'])", "Error: fileread: the file name holds a zero character.\n"},
        {"fopen(['a' 0 'b'], 'w')", "Error: fopen: the file name holds a zero character.\n"},
        {"fopen(42, 'w')", "Error: fopen: too many arguments.\n"},
        {"fileparts('a/b.c')", "ans = 'a'\n"},
        {"fid = fopen('sp ace & (1).txt', 'w'); fprintf(fid, 'ok'); fclose(fid); fileread('sp ace & (1).txt'), exist('sp ace & (1).txt', 'file')",
         "ans = 'ok'\nans = 2\n"},
        // Folders and names.
        {"fclose(fopen('f.txt', 'w')); mkdir d; exist('f.txt'), exist('f.txt', 'file'), exist('d', 'file'), exist('d', 'dir'), "
         "exist('f.txt', 'dir'), exist('none.txt', 'file'), x = 1; exist('x'), exist('sin'), exist('x', 'file'), exist(['f.txt' 0])",
         "ans = 2\nans = 2\nans = 7\nans = 7\nans = 0\nans = 0\nans = 1\nans = 5\nans = 0\nans = 0\n"},
        {"fclose(fopen('a.txt', 'w')); fclose(fopen('b.txt', 'w')); fclose(fopen('c.dat', 'w')); delete *.txt; isfile('a.txt'), "
         "isfile('c.dat'), delete('c.dat'), exist('c.dat')",
         "ans = 0\nans = 1\nans = 0\n"},
        {"delete none.txt", "Warning: delete: the file 'none.txt' does not exist.\n"},
        {"delete *.none", "Warning: delete: no file matches '*.none'.\n"},
        {"mkdir d; delete d", "Error: delete: 'd' is a folder; rmdir removes folders.\n"},
        {"mkdir a/b; isfolder(fullfile('a', 'b')), [ok, msg] = mkdir('a'), mkdir('a', 'c'); isfolder('a/c'), rmdir a/b; "
         "isfolder('a/b'), rmdir('a', 's'); exist('a')",
         "ans = 1\nok = 1\nmsg = 'mkdir: the folder 'a' already exists.'\nans = 1\nans = 0\nans = 0\n"},
        {"mkdir a; mkdir a", "Warning: mkdir: the folder 'a' already exists.\n"},
        {"mkdir x; fclose(fopen('x/f', 'w')); ok = rmdir('x'), rmdir none", "ok = 0\nError: rmdir: 'none' is not a folder.\n"},
        {"mkdir sub; fclose(fopen('b.txt', 'w')); fid = fopen('a.txt', 'w'); fprintf(fid, 'abc'); fclose(fid); dir, d = dir('*.txt'); "
         "{d.name}, [d.bytes], [d.isdir], size(dir('nothing*')), ls('*.txt'), isequal(d(1).folder, pwd), d(1).datenum > 738000, numel(d(1).date)",
         ".\n..\na.txt\nb.txt\nsub\nans =\n\n  1x2 cell array\n\n    {'a.txt'}    {'b.txt'}\n\nans =\n\n   3   0\n\nans =\n\n   0   0\n\n"
         "ans =\n\n   0   1\n\na.txt\nb.txt\nans = 1\nans = 1\nans = 20\n"},
        // A listing's day number and its date text name the same moment.
        {"fclose(fopen('t.txt', 'w')); d = dir('t.txt'); strcmp(datestr(d.datenum), d.date)", "ans = 1\n"},
        {"dir nothing*", "Warning: dir: nothing matches 'nothing*'.\n"},
        {"mkdir sub; old = pwd; cd sub; [~, here] = fileparts(pwd), cd ..; isequal(pwd, old)", "here = 'sub'\nans = 1\n"},
        {"isequal(fullfile('a', 'b', 'c.txt'), ['a' filesep 'b' filesep 'c.txt']), fullfile('a'), fullfile('', 'x', ''), "
         "isequal(fullfile('a/', '/b'), ['a' filesep 'b']), fullfile()",
         "ans = 1\nans = 'a'\nans = 'x'\nans = 1\nans = ''\n"},
        {"[p, n, e] = fileparts('/data/run.1/out.tar.gz'), [p, n, e] = fileparts('name'), [p, n, e] = fileparts('.cfg'), [p, n, e] = fileparts('/top')",
         "p = '/data/run.1'\nn = 'out.tar'\ne = '.gz'\np = ''\nn = 'name'\ne = ''\np = ''\nn = ''\ne = '.cfg'\np = '/'\nn = 'top'\ne = ''\n"},
#ifdef _WIN32
        {"[p, n, e] = fileparts('C:\\dir\\f.m'), [p, n, e] = fileparts('C:\\f.m'), fullfile('a/b', 'c'), fullfile('\\\\host', 'share')",
         "p = 'C:\\dir'\nn = 'f'\ne = '.m'\np = 'C:\\'\nn = 'f'\ne = '.m'\nans = 'a\\b\\c'\nans = '\\\\host\\share'\n"},
#endif
        {"t = tempdir; t(end) == filesep, isfolder(t), a = tempname; b = tempname; isequal(a, b), "
         "isequal(fileparts(a), fileparts(fullfile(tempdir, 'x'))), n = tempname('.'); isequal(n(1:2), ['.' filesep])",
         "ans = 1\nans = 1\nans = 0\nans = 1\nans = 1\n"},
        // Numeric text files.
        {"M = [1 2.5; -3 1e6; 1/3 123456]; dlmwrite('m.txt', M); fileread('m.txt'), isequal(dlmread('m.txt'), [1 2.5; -3 1e6; 0.33333 123456])",
         "ans = '1,2.5\n-3,1000000\n0.33333,123456\n'\nans = 1\n"},
        {"dlmwrite('m.txt', [1 2; 3 4], ';'); fileread('m.txt'), dlmread('m.txt', ';'), dlmwrite('m.txt', [5 6], '-append', 'delimiter', ';'); dlmread('m.txt')",
         "ans = '1;2\n3;4\n'\nans =\n\n   1   2\n   3   4\n\nans =\n\n   1   2\n   3   4\n   5   6\n\n"},
        {"dlmwrite('p.txt', pi, 'precision', 8); dlmwrite('p.txt', [pi; exp(1)], '-append', 'precision', '%.2f'); "
         "dlmwrite('p.txt', [1 2], '-append', 'delimiter', '\\t', 'newline', 'pc'); fileread('p.txt')",
         "ans = '3.1415927\n3.14\n2.72\n1\t2\r\n'\n"},
        {"csvwrite('c.csv', reshape(1:12, 3, 4)); fileread('c.csv'), csvread('c.csv', 1, 2), csvread('c.csv', 0, 0, [0 1 1 2])",
         "ans = '1,4,7,10\n2,5,8,11\n3,6,9,12\n'\nans =\n\n    8   11\n    9   12\n\nans =\n\n   4   7\n   5   8\n\n"},
        {"fid = fopen('r.txt', 'w'); fprintf(fid, '1,2,3\\n4,,6\\n7\\n'); fclose(fid); dlmread('r.txt'), readmatrix('r.txt')",
         "ans =\n\n   1   2   3\n   4   0   6\n   7   0   0\n\nans =\n\n     1     2     3\n     4   NaN     6\n     7   NaN   NaN\n\n"},
        {"fid = fopen('h.csv', 'w'); fprintf(fid, 'a,b\\n1,x\\n3,4\\n'); fclose(fid); readmatrix('h.csv'), readmatrix('h.csv', 'NumHeaderLines', 2), dlmread('h.csv')",
         "ans =\n\n     1   NaN\n     3     4\n\nans =\n\n   3   4\n\nError: dlmread: the field 'a' on line 1 is not a number.\n"},
        {"fid = fopen('w.txt', 'w'); fprintf(fid, '  1 2\\t3\\r\\n4  5 6\\n\\n'); fclose(fid); dlmread('w.txt'), dlmread('w.txt', '\\t')",
         "ans =\n\n   1   2   3\n   4   5   6\n\nError: dlmread: the field '1 2' on line 1 is not a number.\n"},
        {"writematrix([1/3 2; NaN -Inf], 'w.csv'); fileread('w.csv'), readmatrix('w.csv'), "
         "writematrix([7 8], 'w.csv', 'WriteMode', 'append', 'Delimiter', 'tab'); fileread('w.csv')",
         "ans = '0.333333333333333,2\nNaN,-Inf\n'\nans =\n\n   0.3333   2.0000\n      NaN     -Inf\n\nans = '0.333333333333333,2\nNaN,-Inf\n7\t8\n'\n"},
        {"dlmwrite('x.txt', {1})", "Error: dlmwrite: only a real numeric or logical matrix can be written as text, not a cell 1x1 value.\n"},
        {"dlmwrite('x.txt', 1 + 2i)", "Error: dlmwrite: only a real numeric or logical matrix can be written as text, not a complex double 1x1 value.\n"},
        {"csvread('missing.csv')", "Error: csvread: cannot open the file 'missing.csv': No such file or directory.\n"},
        {"dlmwrite('x.txt', 1, 'precision', '%s')",
         "Error: dlmwrite: the precision must be a number of digits or one numeric conversion such as '%.6f'.\n"},
        {"dlmwrite('x.txt', 1, 'precision', 40)", "Error: dlmwrite: the precision must be from 1 to 17 digits.\n"},
        {"dlmwrite('x.txt', 1, 'nonsense')", "Error: dlmwrite: 'nonsense' is not a delimiter; give one character.\n"},
        {"readmatrix('x.csv', 'Bogus', 1)", "Error: readmatrix: 'Bogus' is not an option; use 'Delimiter' or 'NumHeaderLines'.\n"},
        {"csvwrite('x.csv', 1); csvread('x.csv', -1, 0)", "Error: csvread: a row or column offset must be a nonnegative integer.\n"},
        // save and load.
        {"a = 1; b = 'text'; c = {1, 'two'}; save f.tkd; clear; load f.tkd; a, b, c",
         "a = 1\nb = 'text'\nc =\n\n  1x2 cell array\n\n    {[1]}    {'two'}\n\n"},
        {"a = 1; b = 2; save f a; clear; load f; exist('a'), exist('b'), isfile('f.tkd')", "ans = 1\nans = 0\nans = 1\n"},
        {"x = int8([1 2]); y = single(3); save('g.tkd', 'x', 'y'); S = load('g.tkd'), S2 = load('g.tkd', 'y'); class(S2.y)",
         "S =\n\n  struct with fields:\n\n    x: [1 2]\n    y: 3\n\nans = 'single'\n"},
        {"ab = 1; ac = 2; b = 3; save w.tkd a*; S = load('w.tkd'); fieldnames(S)", "ans =\n\n  2x1 cell array\n\n    {'ab'}\n    {'ac'}\n\n"},
        {"a = 1; save f.tkd a; b = 2; save f.tkd b -append; a = 5; save('f.tkd', 'a', '-append'); S = load('f.tkd')",
         "S =\n\n  struct with fields:\n\n    a: 5\n    b: 2\n\n"},
        {"s.p = 1; s.q = 'z'; save('st.tkd', '-struct', 's'); clear; load st.tkd; p, q", "p = 1\nq = 'z'\n"},
        {"x = 3; save; clear; load; x, isfile('tarvek.tkd')", "x = 3\nans = 1\n"},
        {"M = [1 -2.5; 3e10 0]; save m.txt M -ascii; fileread('m.txt'), load m.txt; isequal(m, M), N = load('m.txt'); isequal(N, M)",
         "ans = '  1.0000000e+00  -2.5000000e+00\n  3.0000000e+10   0.0000000e+00\n'\nans = 1\nans = 1\n"},
        {"x = pi; save p.txt x -ascii -double; fileread('p.txt'), abs(load('p.txt') - pi) < 1e-15, save t.txt x -ascii -tabs; "
         "y = [1 2]; save('t.txt', 'y', '-ascii', '-tabs', '-append'); fileread('t.txt')",
         "ans = '  3.1415926535897931e+00\n'\nans = 1\nans = '3.1415927e+00\n1.0000000e+00\t2.0000000e+00\n'\n"},
        {"fid = fopen('d.dat', 'w'); fprintf(fid, '%% header\\n1 2\\n3 4 %% note\\n'); fclose(fid); load d.dat; d",
         "d =\n\n   1   2\n   3   4\n\n"},
        {"fid = fopen('my-data.dat', 'w'); fprintf(fid, '1'); fclose(fid); load('my-data.dat'); my_data, "
         "fid = fopen('3d.txt', 'w'); fprintf(fid, '2'); fclose(fid); load 3d.txt; X3d",
         "my_data = 1\nX3d = 2\n"},
        {"c = {1}; save c.txt c -ascii", "Error: save: -ascii writes numbers only, and 'c' is a cell.\n"},
        {"save f.tkd nothere", "Error: save: there is no variable 'nothere'.\n"},
        {"save f -bogus", "Error: save: '-bogus' is not an option.\n"},
        {"x = 1; save(['a' 0 'b'], 'x')", "Error: save: the file name holds a zero character.\n"},
        {"s = 1; save('f.tkd', '-struct', 's')", "Error: save: -struct needs the name of a 1x1 struct, and 's' is not one.\n"},
        {"load nofile", "Error: load: there is no file 'nofile.tkd'.\n"},
        {"a = 1; save f a; load f zz", "Error: load: the file 'f.tkd' holds no variable 'zz'.\n"},
        {"fid = fopen('x.txt', 'w'); fprintf(fid, 'hello world'); fclose(fid); keep = 1; load x.txt",
         "Error: load: the file 'x.txt' is neither a data file of this program nor a text file of numbers "
         "(the field 'hello' on line 1 is not a number).\n"},
        {"fid = fopen('fake.tkd', 'w'); fprintf(fid, '1 2 3'); fclose(fid); load fake.tkd",
         "Error: load: the file 'fake.tkd' is not a data file of this program.\n"},
        // Values a file cannot hold are refused before anything is written.
        {"c = {}; for k = 1:1500, c = {c}; end; save deep.tkd c",
         "Error: save: 'c' nests cells or structs more than 1000 levels deep, more than a data file holds.\n"},
        {"c = {}; for k = 1:1500, c = {c}; end; try, save deep.tkd c, catch, end, exist('deep.tkd'), exist('deep.tkd.part')",
         "ans = 0\nans = 0\n"},
        {"c = 1; for k = 1:80, c = {c, c}; end; save big.tkd c", "Error: save: the values would make a data file too large to load again.\n"},
    };
    // The table is a function static, so it is built on the first call and the returned reference
    // stays valid until the program ends.
    return cases;
}

// Gives a test its own folder and makes it the current one, so that plain names such as 'a.txt' in
// the commands land there. The current folder belongs to the whole process, so two of these
// fixtures must not be active at once on different threads.
class ScratchFolder : public ::testing::Test {
protected:
    // Taken while the fixture is constructed, before SetUp changes the current folder, so TearDown
    // can go back to where the process started.
    fs::path saved = fs::current_path();
    // Built from the system's temporary folder rather than from the current one, so it still names
    // the same place after a command has used cd.
    fs::path dir;

    void SetUp() override
    {
        // The fixture's own address keeps the names of fixtures that are alive together in one
        // process apart. A later run may get the same address again, so what an interrupted run
        // left under that name is removed before the folder is made.
        dir = fs::temp_directory_path() / ("tarvek_lang_files_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // From here on relative names in commands, and in bytesOf and writeBytes, refer to the
        // scratch folder. This has to come after the folder exists, since changing to a missing
        // folder throws.
        fs::current_path(dir);
    }
    void TearDown() override
    {
        // Leave the folder before deleting it: some systems, Windows among them, refuse to remove
        // a folder that is a process's current one.
        fs::current_path(saved);
        // With an error code remove_all reports trouble here instead of throwing, so a file that
        // cannot be deleted does not turn a finished test into a failure.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Removes the entries but keeps the folder itself, because it is still the current folder for
    // the next row of the table.
    void emptyFolder()
    {
        std::error_code ec;
        // remove_all takes whole subfolders too, which rows that call mkdir leave behind.
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path(), ec);
    }
    // A fresh session in an empty folder, ended before the files are removed.
    std::string runFresh(const std::string &commands)
    {
        // Declared outside the inner block so that it outlives the session, whose output callback
        // holds a reference to it.
        std::string printed;
        {
            // The block ends the session before the clean-up below. Many rows leave files open,
            // and on Windows a file that is still open may refuse to be deleted.
            lang::Session session;
            // Only the ordinary output is set. Errors, warnings and text sent to identifier 2 then
            // arrive in the same string, in the order they were printed, and this is what the
            // table expects.
            session.setOutput([&](std::string_view t) { printed += t; });
            // The result is left unread on purpose: many rows are meant to end in an error, and
            // the printed message is what gets compared.
            session.eval(commands);
        }
        // A row that uses cd and then stops on an error would leave the process in a subfolder.
        // Going back first lets that subfolder be removed and starts the next row in the right
        // place.
        fs::current_path(dir);
        emptyFolder();
        return printed;
    }
    // Reads the file as stored, since binary mode keeps line ends and a byte 26 as they are on
    // Windows too. A file that cannot be opened gives an empty string rather than an error, so
    // callers have to check for content themselves.
    static std::string bytesOf(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void writeBytes(const std::string &file, const std::string &bytes)
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the caller goes on to load the file. Truncating matters because the
        // same name is reused for contents of different lengths.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(ScratchFolder, EachFileCommandLinePrintsWhatItShould)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row, each
    // with its commands to find it by.
    for (const FileCase &c : fileCases()) EXPECT_EQ(runFresh(c.commands), c.printed) << "commands: " << c.commands;
}

// With a separate error output set, the two streams come apart: identifier 1 and fprintf without
// an identifier go to the first, identifier 2 to the second together with warnings and errors. No
// file is touched, so the scratch folder is not needed.
TEST(ErrorStream, Fid2WritesWhereErrorsAndWarningsGo)
{
    lang::Session session;
    std::string out, err;
    session.setOutput([&](std::string_view t) { out += t; });
    session.setErrorOutput([&](std::string_view t) { err += t; });
    // The call to error comes last because it ends the command line; whatever stood after it would
    // not run. Alternating the two streams before it shows that each keeps its own order.
    session.eval("fprintf(1, 'a\\n'); fprintf(2, 'b %d\\n', 2); warning('c'); fprintf('d\\n'); error('e')");
    EXPECT_EQ(out, "a\nd\n");
    EXPECT_EQ(err, "b 2\nWarning: c\nError: e\n");
}

// Neither file is closed by the commands, so the bytes checked at the end can only be complete if
// ending the session writes out and closes what is still open.
TEST_F(ScratchFolder, WhatAProgramLeftOpenIsWrittenOutWhenTheSessionEnds)
{
    {
        // The session lives in a block of its own, so its destructor has run before the files are
        // read back below.
        lang::Session session;
        session.setOutput([](std::string_view) {});
        ASSERT_TRUE(session.eval("a = fopen('a.txt', 'w'); b = fopen('b.bin', 'w'); fprintf(a, 'kept %d', 7); fwrite(b, 1:3);"));
    }
    EXPECT_EQ(bytesOf("a.txt"), "kept 7");
    // fwrite without a precision stores one byte per element, so 1:3 becomes the bytes 1, 2 and 3.
    // None of them is zero, so the plain literal carries its full length.
    EXPECT_EQ(bytesOf("b.bin"), std::string("\x01\x02\x03"));
}

// Every bit of every class: compared as stored, so that NaN, -0 and the
// largest 64-bit integers count too.
bool sameBits(const lang::Value &a, const lang::Value &b, std::string &why)
{
    // Class, size, complexity and storage kind have to agree before anything else, because the
    // comparisons below take their byte counts from the first value alone and would read past the
    // end of a smaller second one.
    if (a.classId() != b.classId() || !(a.dims() == b.dims()) || a.dims().count != b.dims().count ||
        a.isComplex() != b.isComplex() || a.isSparse() != b.isSparse()) {
        // The reason is written where the difference is found. For nested values it therefore
        // describes the innermost pair that differs, not the variable as a whole.
        why = std::string("kind differs: ") + a.className() + " " + a.dims().text() + " vs " + b.className() + " " + b.dims().text();
        return false;
    }
    if (a.isSparse()) {
        // In compressed column storage the last of the cols + 1 column starts is the number of
        // stored elements. For sparse([1 0 2; 0 0 3]) the starts are 0, 1, 1, 3, so three elements
        // are compared.
        uint64_t nnz = a.jc()[a.cols()];
        // The column starts are compared first, which makes the element count valid for both
        // sides. Reserved room beyond the stored elements must agree in size, but its contents are
        // not looked at. With no stored elements the row and data arrays are skipped, so their
        // pointers are not used at all.
        bool same = a.nzmax() == b.nzmax() && std::memcmp(a.jc(), b.jc(), 8 * (a.cols() + 1)) == 0 &&
                    (nnz == 0 || (std::memcmp(a.ir(), b.ir(), 8 * nnz) == 0 && std::memcmp(a.data(), b.data(), 8 * nnz) == 0 &&
                                  (!a.isComplex() || std::memcmp(a.imagData(), b.imagData(), 8 * nnz) == 0)));
        if (!same) why = "sparse storage differs";
        return same;
    }
    // Containers hold other values, so comparing their raw memory would compare how they are held
    // and not what is in them. They are walked item by item instead.
    if (a.isCell() || a.isStruct()) {
        // Checked before the items, which are matched by position, so the names must agree in
        // order as well. For an empty struct array such as struct('f', {}) there are no items and
        // the names are all that is left to compare.
        if (a.fieldNames() != b.fieldNames()) {
            why = "field names differ";
            return false;
        }
        // A struct array has one item for each field of each element. The variable sa, with three
        // elements and one field, has 3 items, and s, one element with the fields a, b and c, has
        // 3 as well.
        uint64_t n = a.isCell() ? a.numel() : a.numel() * a.fieldNames().size();
        // Goes down into each item and stops at the first difference, keeping the reason already
        // set there.
        for (uint64_t k = 0; k < n; ++k)
            if (!sameBits(a.item(k), b.item(k), why)) return false;
        return true;
    }
    // Size in bytes of one part, real or imaginary: the 2 by 3 by 4 double array nd has 24
    // elements of 8 bytes, so 192. Empty arrays give 0 and compare equal, their sizes having been
    // checked above.
    size_t bytes = a.numel() * lang::elementSize(a.classId());
    bool same = std::memcmp(a.data(), b.data(), bytes) == 0 && (!a.isComplex() || std::memcmp(a.imagData(), b.imagData(), bytes) == 0);
    if (!same) why = "elements differ";
    return same;
}

// One variable of each class and kind the language has.
constexpr const char *kEveryClass =
    "d = [1.5 -0 NaN; Inf -Inf 1e-310]; z = [1+2i, -3.5i]; e = zeros(0, 3); nd = reshape(1:24, 2, 3, 4); "
    "s1 = single([1.25 NaN]); sz = single(2 - 1i); i8 = int8([-128 127]); u8 = uint8(255); i16 = int16(-300); "
    "u16 = uint16([1 65535]); i32 = int32(-2147483648); u32 = uint32(4294967295); i64 = int64(-9223372036854775807) - 1; "
    "u64 = uint64(18446744073709551615); ci = complex(int16(3), int16(-4)); t = true; L = [true false; false true]; "
    "ch = ['ab'; 'cd']; nc = ''; sp = sparse([1 0 2; 0 0 3]); spz = sparse([1i 0; 0 2]); spe = sparse(3, 2); "
    "c = {1, 'two', {int8(3), {}}}; ce = cell(2, 0); s.a = 1; s.b = {struct('x', {1, 2})}; s.c.d.e = 'deep'; "
    "sa = struct('p', {1, 'q', []}); se = struct(); s0 = struct('f', {});";

// Saves one variable of each kind, clears the workspace, and loads the file both ways, as
// variables and as one struct. Each result is compared with a copy of the original taken before
// the save.
TEST_F(ScratchFolder, SaveAndLoadKeepEveryClassBitForBitAndLeaveNothingBehind)
{
    // Read before the session exists, so that whatever the session, the saved copies and the loads
    // allocate has to be released again for the count to match at the end.
    const uint64_t live = lang::livePayloadCount();
    {
        // The block also holds the test's own copies of the values. They must go out of scope
        // before the final count, or they would be reported as leaks.
        lang::Session session;
        std::string printed;
        session.setOutput([&](std::string_view t) { printed += t; });
        ASSERT_TRUE(session.eval(kEveryClass)) << printed;
        lang::Value cell = session.getVariable("c").value();
        // These copies are held outside the workspace, so they survive the clear command and serve
        // as the reference for both loads.
        std::vector<std::pair<std::string, lang::Value>> before;
        // The list is made before its result is stored, so 'names' is not in its own list. It is
        // fetched and then cleared, which keeps it out of the saved file as well.
        session.eval("names = who;");
        lang::Value names = session.getVariable("names").value();
        session.eval("clear names");
        for (uint64_t k = 0; k < names.numel(); ++k) {
            std::string n = names.item(k).text();
            before.emplace_back(n, session.getVariable(n).value());
        }
        // The number of variables assigned in kEveryClass, with s counted once although several
        // commands build it. It has to be raised when a variable is added there, and it catches a
        // list that came back short, which would quietly shrink the test.
        ASSERT_EQ(before.size(), 28u);
        // The plain load puts the variables back into the workspace; the load with a result
        // collects them as fields of S. Without the clear in between, the old variables would hide
        // a load that did nothing.
        ASSERT_TRUE(session.eval("save every.tkd; clear; load every.tkd; S = load('every.tkd');")) << printed;
        lang::Value all = session.getVariable("S").value();
        for (const auto &[name, value] : before) {
            std::string why;
            auto loaded = session.getVariable(name);
            // Stops the test here, because the next check reads the optional's value.
            ASSERT_TRUE(loaded) << name;
            EXPECT_TRUE(sameBits(value, *loaded, why)) << name << ": " << why;
            // A missing name gives a negative index, which must be caught before it is used to
            // fetch the field.
            int f = all.fieldIndex(name);
            ASSERT_GE(f, 0) << name;
            EXPECT_TRUE(sameBits(value, all.field(0, f), why)) << name << " in S: " << why;
        }
        // The loop shows that each saved variable is in S; equal counts add that S holds nothing
        // more.
        EXPECT_EQ(all.fieldNames().size(), before.size());
        session.eval("clear");
    }
    // Equal counts mean that neither saving, loading nor clearing kept a value alive, shared and
    // nested ones included.
    EXPECT_EQ(lang::livePayloadCount(), live) << "every value made by the session and its loads is gone";
}

// The common reflected CRC-32, as zlib computes it, over the bytes from 'from' up to but not
// including 'to'. It is worked out here apart from the program's own code, so files sealed with it
// also show that the reader uses the same sum. An empty range gives 0.
uint32_t crc32(const std::string &bytes, size_t from, size_t to)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t k = from; k < to; ++k) {
        // The cast keeps bytes above 127 from being sign-extended: where char is signed, 0x80
        // would otherwise become 0xFFFFFF80 and disturb the upper 24 bits of the sum.
        crc ^= static_cast<unsigned char>(bytes[k]);
        // Handles one bit per turn, lowest first: the sum moves right by one, and the polynomial
        // is mixed in when the bit that drops out was 1.
        for (int b = 0; b < 8; ++b) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// The first value of the good file below is 'a': its array header
// begins after the file header (24 bytes), the count (4) and the name (4 + 1).
// The check of a file whose body was changed on purpose, made right again,
// so that the reader's own checks of every size and mark are what is tested.
std::string withCheckRedone(std::string bytes)
{
    // The sum covers the body, from the end of the 24-byte file header up to the last four bytes,
    // where the sum itself is stored. The input must be at least 28 bytes long, or the subtraction
    // and the range make no sense.
    uint32_t crc = crc32(bytes, 24, bytes.size() - 4);
    // Copied byte by byte because the end of the file need not fall on a multiple of four. The sum
    // is stored in the machine's own byte order.
    std::memcpy(&bytes[bytes.size() - 4], &crc, 4);
    return bytes;
}

// Keeps one session for a whole test, unlike the table runner, so the damaged files are loaded one
// after another into the same workspace. A refused load that left something behind would show up
// at once or in a later load.
class DamagedFiles : public ScratchFolder {
protected:
    lang::Session session;
    std::string printed;
    // The untouched file, read once. The tests change copies of it, so each piece of damage starts
    // from a sound file.
    std::string good;

    void SetUp() override
    {
        // Has to run first: the save below writes to the current folder, which the base class sets
        // up.
        ScratchFolder::SetUp();
        session.setOutput([this](std::string_view t) { printed += t; });
        // A numeric row, a cell with mixed contents and a struct holding a sparse matrix put
        // several kinds of array header into the file. 'a' comes first, which the fixed offsets in
        // the damage cases rely on. 'keep' is made after the save, so it is not in the file and
        // shows whether the workspace survived.
        ASSERT_TRUE(session.eval("a = [1 2 3]; b = {'x', int16(4)}; r.f = sparse([0 2; 3 0]); save good.tkd; clear; keep = 7;"));
        good = bytesOf("good.tkd");
        // Catches a file that could not be read, which comes back empty, and makes sure the fixed
        // offsets used below, the largest being 56, fall inside it.
        ASSERT_GT(good.size(), 100u);
    }
    void TearDown() override
    {
        fs::current_path(dir);
        ScratchFolder::TearDown();
    }
    // Loads the bytes; on failure the workspace must be as it was: keep
    // and nothing else, and the message one line starting as expected.
    std::string load(const std::string &bytes)
    {
        writeBytes("bad.tkd", bytes);
        // The output callback keeps appending for as long as the session lives, so text from an
        // earlier load would spoil the checks on this message.
        printed.clear();
        // The file was accepted. The workspace is reset to 'keep' alone, so the next call starts
        // from the same state, and the empty string tells the caller that the load went through,
        // since a refusal returns its message.
        if (session.eval("load bad.tkd")) {
            session.eval("clear; keep = 7;");
            return "";
        }
        session.eval("names = who; clear names");
        std::vector<std::string> left;
        lang::Value names = session.getVariable("names").value_or(lang::Value());
        EXPECT_EQ(printed.find("Error: load: the file 'bad.tkd' "), 0u) << printed;
        EXPECT_EQ(printed.back(), '\n');
        // The first line break is also the last character, so the message is exactly one line.
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        // A reader that stored variables as it went could leave 'a' behind when the damage sits in
        // 'r'. None of the three may appear, wherever the damage is.
        EXPECT_FALSE(session.getVariable("a") || session.getVariable("b") || session.getVariable("r")) << printed;
        EXPECT_TRUE(session.getVariable("keep")) << printed;
        return printed;
    }
};

TEST_F(DamagedFiles, AreRefusedWithWhatIsWrongAndTheWorkspaceUntouched)
{
    struct Case {
        const char *what;
        // Takes the file by value, so a case may edit its copy in place without affecting the
        // cases after it.
        std::function<std::string(std::string)> change;
        const char *printed;
    };
    // Offsets count from the file's start: 24 bytes of header, 4 of count, 4 + 1 of name, so the
    // array header of 'a' begins at 33, and 33 + 8 + 8 + 7 = 56 is the top byte of an eight-byte
    // size. The cases also fix the order of the checks: a cut or lengthened file is reported as
    // such, not as a wrong check sum. The version at offset 8 lies outside the summed range, so
    // that case needs no new sum. The PNG text is given its length, 16, because it holds zero
    // bytes.
    const Case cases[] = {
        {"empty", [](std::string) { return std::string(); }, "is not a data file of this program."},
        {"a text file", [](std::string) { return std::string("1 2 3\n"); }, "is not a data file of this program."},
        {"another program's file", [](std::string) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
         "is not a data file of this program."},
        {"copied in text mode", [](std::string b) { b.erase(4, 1); return b; }, "is not a data file of this program."},
        {"cut in the mark", [](std::string b) { return b.substr(0, 5); }, "is truncated: it ends inside its header."},
        {"cut in the header", [](std::string b) { return b.substr(0, 20); }, "is truncated: it ends inside its header."},
        {"cut in the values", [](std::string b) { return b.substr(0, b.size() / 2); }, "is truncated: it has "},
        {"cut by one byte", [](std::string b) { return b.substr(0, b.size() - 1); }, "is truncated: it has "},
        {"a later version", [](std::string b) { b[8] = 2; return b; }, "has data file version 2; this program reads version 1."},
        {"bytes added", [](std::string b) { return b + "x"; }, "is damaged: it is longer than its header says."},
        {"a flipped element bit", [](std::string b) { b[b.size() - 10] ^= 4; return b; },
         "is damaged: its check sum does not match its contents."},
        {"a flipped class, check redone", [](std::string b) { return withCheckRedone(b.replace(24 + 4 + 4 + 1, 1, 1, 5)); },
         "is damaged: an array has an unknown class."},
        {"a huge dimension, check redone",
         [](std::string b) { return withCheckRedone(b.replace(24 + 4 + 4 + 1 + 8 + 8 + 7, 1, 1, 0x7f)); },
         "is damaged: a size in it runs past its end."},
    };
    for (const Case &c : cases) {
        std::string said = load(c.change(good));
        // A search is enough here, since load has already checked how the message begins. If a
        // damaged file were accepted, the text would be empty and this fails with the name of the
        // case.
        EXPECT_NE(said.find(c.printed), std::string::npos) << c.what << ": " << said;
    }
}

// Any one byte of the body changed, with the check made to match, is
// either refused as damage or loads whole: never a crash, a hang or a
// part of the values.
TEST_F(DamagedFiles, EveryChangedByteIsRefusedOrLoadsWhole)
{
    // Covers the body only, from the end of the file header to just before the stored sum. Adding
    // 4 on the left avoids an unsigned subtraction that would wrap for a very short file.
    for (size_t at = 24; at + 4 < good.size(); ++at)
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bytes = good;
            // The three masks change the lowest bit, the highest bit and all bits, so the byte
            // always differs from the original. A 3, for example, becomes 2, 0x83 and 0xFC: a near
            // miss, a large value and something unlike it.
            bytes[at] = static_cast<char>(bytes[at] ^ flip);
            // Without the new sum each of these files would be turned away by the check sum, and
            // the checks on sizes, classes and names behind it would not be reached.
            std::string said = load(withCheckRedone(bytes));
            // Loading is a fair outcome, because some bytes are plain data: a changed element of
            // 'a' is just another number.
            if (said.empty()) continue;
            // A changed size can pass as well formed and still ask for more memory than there is,
            // so that message is accepted too. Either way load has already checked that the
            // workspace was left alone.
            EXPECT_TRUE(said.find("is damaged: ") != std::string::npos || said.find("Out of memory") != std::string::npos)
                << "byte " << at << ": " << said;
        }
}

}  // namespace
