#include <cstdio>
int main() { std::puts("sagewell-server"); return 0; }
