// The main of one QML test suite; VARNEL_QML_SUITE names it in the test output.
#include "qmltestsupport.h"

int main(int argc, char **argv)
{
    return runQmlTests(argc, argv, VARNEL_QML_SUITE);
}
