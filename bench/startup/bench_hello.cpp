// A bare console program: what any program of this toolchain costs to start
// under Wine, beside which run.py measures tarvek.exe.
#include <cstdio>

int main()
{
    std::puts("hello");
    return 0;
}
