#include <cstdio>

int main()
{
    std::printf("Varnel Lumvex %s\n", VARNEL_VERSION);
    return 0;
}
