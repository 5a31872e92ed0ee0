// Starts the exiftool interpreter through a handle, prints its process id and waits to be killed.
//   exiftool_holder <image>
#include <exiftoolif/exiftool.h>

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    ExifTool *et = exiftool_Create();
    if (exiftool_ExtractInfo(et, argv[1], nullptr) == 0)
        return 1;
    std::printf("%lld\n", static_cast<long long>(exiftool_ProcessId(et)));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
