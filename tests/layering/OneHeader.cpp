// Compiled as one library is compiled, with TARVELL_HEADER naming the one header it includes.
#include TARVELL_HEADER

int main() {
    return 0;
}
