// Inputs that once ended the session or named the wrong thing, family by
// family, with what the session prints for them now.  The native fuzz
// mutates them as well, so the neighbourhood of each old fault is searched
// on every run.
#include "lang_case_table.h"

const std::vector<LangCase> &emptyOperandCases()
{
    static const std::vector<LangCase> cases = {
        // An operand with rows but no columns has nothing to solve for.
        {"x = zeros(3,0) \\ ones(3,1)", "x = [](0x1)\n"},
        {"zeros(1,0) \\ 1", "ans = [](0x1)\n"},
        {"1 / zeros(0,1)", "ans = [](1x0)\n"},
        {"ones(3,2) / zeros(0,2)", "ans = [](3x0)\n"},
        {"zeros(0,3) \\ zeros(0,2)", "ans =\n\n   0   0\n   0   0\n   0   0\n\n"},
        {"x = sparse(zeros(3,0)) \\ ones(3,1)", "x = [](0x1)\n"},
        {"x = zeros(3,0) \\ [1i; 2; 3]", "x = [](0x1)\n"},
        {"x = single(zeros(3,0)) \\ ones(3,1); size(x), class(x)", "ans =\n\n   0   1\n\nans = 'single'\n"},
        {"x = [] \\ [], y = [] / []", "x = [](0x0)\ny = [](0x0)\n"},
        // The fuzz's reduced path: a scalar emptied by deletion, then divided by.
        {"y = 5; y(1) = []; size(y), eps / y", "ans =\n\n   0   1\n\nans = [](1x0)\n"},
        {"1 / zeros(1,0)", "Error: Matrix dimensions must agree for '/' (1x1 and 1x0).\n"},
        {"ones(2,3) / ones(2,2)", "Error: Matrix dimensions must agree for '/' (2x3 and 2x2).\n"},
        {"zeros(2,0) \\ ones(3,1)", "Error: Matrix dimensions must agree for '\\' (2x0 and 3x1).\n"},
        {"inv(zeros(0)), det([]), eig([])", "ans = [](0x0)\nans = 1\nans = [](0x1)\n"},
        {"zeros(0)^-1, zeros(0)^2", "ans = [](0x0)\nans = [](0x0)\n"},
        {"zeros(3,0) * zeros(0,2)", "ans =\n\n   0   0\n   0   0\n   0   0\n\n"},
    };
    return cases;
}

const std::vector<LangCase> &nameRuleCases()
{
    static const std::vector<LangCase> cases = {
        {"assignin('base', 'ok', 3); ok", "ok = 3\n"},
        {"assignin('base', char(97 * ones(1, 63)), 1); exist(char(97 * ones(1, 63)))", "ans = 1\n"},
        {"assignin('base', '', 1)", "Error: assignin: '' is not a valid variable name.\n"},
        {"assignin('base', 'end', 1)", "Error: assignin: 'end' is not a valid variable name.\n"},
        {"assignin('base', 'for', 1)", "Error: assignin: 'for' is not a valid variable name.\n"},
        {"assignin('base', '1x', 1)", "Error: assignin: '1x' is not a valid variable name.\n"},
        {"assignin('base', '_x', 1)", "Error: assignin: '_x' is not a valid variable name.\n"},
        {"assignin('base', 'has space', 1)", "Error: assignin: 'has space' is not a valid variable name.\n"},
        {"n = char(97 * ones(1, 64)); try, assignin('base', n, 1); catch, end; who",
         "Your variables are:\n\nn  \n\n"},
        {"s = struct('end', 1)", "Error: struct: 'end' is not a valid field name.\n"},
        {"n = 'ok'; s.(n) = 1; s.ok, n = '1x'; s.(n) = 2", "ans = 1\nError: '1x' is not a valid field name.\n"},
        {"s.a = 1; s.('while') = 2", "Error: 'while' is not a valid field name.\n"},
    };
    return cases;
}

const std::vector<LangCase> &smallerFaultCases()
{
    static const std::vector<LangCase> cases = {
        // An empty message raises nothing.
        {"error(''); disp('goes on')", "goes on\n"},
        {"error([]); error(struct('message', '', 'identifier', '')); disp('goes on')", "goes on\n"},
        {"error('%s', 'stop')", "Error: stop\n"},
        // NaN is neither true nor false.
        {"if NaN, disp('then'), else, disp('else'), end", "Error: NaN can't be converted to a logical value.\n"},
        {"k = 0; while NaN, k = k + 1; break; end", "Error: NaN can't be converted to a logical value.\n"},
        {"x = [1 NaN]; if x, end", "Error: NaN can't be converted to a logical value.\n"},
        {"x = NaN; y = x && true", "Error: NaN can't be converted to a logical value.\n"},
        {"if Inf, disp('Inf is true'), end, if [], else, disp('empty is false'), end", "Inf is true\nempty is false\n"},
        // A byte-order mark at the start of the text is no character of it.
        {"\xEF\xBB\xBFx = 1", "x = 1\n"},
        {"x = 1 \xEF\xBB\xBF", "Error: Parse error at line 1: the character 'code 239' is not valid here.\n"},
        // Messages name what was asked for.
        {"cell(1e10)", "Error: cell: the requested size is too large.\n"},
        {"c = cell(2, 3); size(c), class(c)", "ans =\n\n   2   3\n\nans = 'cell'\n"},
        {"s = struct([]); size(s), isstruct(s), t = struct(struct('a', 1)); t.a", "ans =\n\n   0   0\n\nans = 1\nans = 1\n"},
        {"numel(sprintf('%1000000d', 1)), numel(sprintf('%*d', 600, 1)), numel(sprintf('%.700f', 1))",
         "ans = 1000000\nans = 600\nans = 702\n"},
        {"sprintf('%2000000d', 1)", "Error: A field width or precision of 2000000 in a format is too large (at most 1048576).\n"},
        {"sprintf('%*d', 1e7, 1)", "Error: A field width or precision of 10000000 in a format is too large (at most 1048576).\n"},
    };
    return cases;
}

const std::vector<LangCase> &growthCases()
{
    static const std::vector<LangCase> cases = {
        // Growth in place leaves other holders of the value alone.
        {"x = 1:3; y = x; x(end+1) = 4; y, x", "y =\n\n   1   2   3\n\nx =\n\n   1   2   3   4\n\n"},
        {"x = []; for k = 1:5, x(end+1) = k; end, x, x(8) = 8", "x =\n\n   1   2   3   4   5\n\nx =\n\n   1   2   3   4   5   0   0   8\n\n"},
        {"x = zeros(3, 1); for k = 1:3, x(end+1) = k; end, size(x)", "ans =\n\n   6   1\n\n"},
        {"x = zeros(2, 0); for k = 1:3, x(:, end+1) = [k; -k]; end, x", "x =\n\n    1    2    3\n   -1   -2   -3\n\n"},
        // Found by the fuzz: growing a function handle divided by its element size of 0.
        {"f = @(x) x; f(2) = 1", "Error: A function_handle value has no elements; call it instead.\n"},
        {"c = {}; for k = 1:3, c{end+1} = k * 10; end, c{3}, size(c)", "ans = 30\nans =\n\n   1   3\n\n"},
        {"s = struct('a', 1); s(end+1).a = 2; s(4).a = 4; [s.a], isempty(s(3).a)", "ans =\n\n   1   2   4\n\nans = 1\n"},
        {"z = [1i 2]; z(end+1) = 3; z", "z =\n\n   0 + 1i   2 + 0i   3 + 0i\n\n"},
        {"t = 'ab'; t(end+1) = 'c'; b = true; b(end+1) = false; t, b", "t = 'abc'\nb =\n\n   1   0\n\n"},
        // Growth that moves elements still builds the new layout.
        {"m = [1 2; 3 4]; m(3, 3) = 9", "m =\n\n   1   2   0\n   3   4   0\n   0   0   9\n\n"},
    };
    return cases;
}
