// The usage text, apart from the option parser: printing it needs no more than Qt Core.
#include "clioptions.h"

#include <cstdio>

// Static and free of any options state, so it can run before arguments are parsed or an
// application object exists; CLIApplication::showHelp only forwards here.
void CLIOptions::showHelp()
{
    // Adjacent literals join into one string, so each line needs its own \n. Nothing here is
    // derived from the parser or from CLIApplication's exit codes: a changed option, default or
    // code must be edited here by hand. The numbers in brackets are the low eight bits a POSIX
    // shell sees, e.g. -2 becomes 256 - 2 = 254; a stop by signal gives 128 plus its number, so
    // SIGINT (2) gives 130.
    static const char help[] =
        "Options:\n"
        "    --cli: Required to access CLI mode, otherwise images are treated as if passed by an external editor.\n"
        "    --output, -o: Output folder to save images to. If it doesn't exist the program will attempt to create it.\n"
        "    --overwrite: Allow overwriting of files. THIS IS DESTRUCTIVE.\n"
        "    --recursive, -r: If given a folder path, it will recurse into subdirectories instead of just grabbing top level file\n"
        "File Format Options:\n"
        "    --format, -f: Set the output format. Accepts jpg, jpeg, png, tif, tiff, dng, or preserve. Default: preserve\n"
        "        Note: Preserve will attempt to preserve the exact input extension, but RAW files will still be converted to DNG.\n"
        "Format Specific Options:\n"
        "    --quality, -q: JPEG quality for output. Must be between 0 and 100. Default: 95\n"
        "    --compression, -c: PNG compression amount. Must be between 0 and 10. Default: 2\n"
        "    --bit-depth, -d: TIFF bit depth. Must be either 8 or 16. Default: 16\n"
        "    --tiff-compression: -tc: TIFF compression format. Must be \"none\", \"lzw\", or \"zip\".\n"
        "        Note: lzw is not allowed on 16-bit output and will be converted to zip.\n"
        "Debug Options:\n"
        "    --showSettings: Shows the Autopilot settings for images before they are processed\n"
        "    --skipProcessing: Skips processing the image (e.g., if you just want to know the settings)\n"
        "\n"
        "Return values:\n"
        "    0 - Success\n"
        "    -1 (255) - No valid files passed.\n"
        "    -2 (254) - One or more files failed.\n"
        "    -3 (253) - An invalid argument was found.\n"
        "    -4 (252) - The application could not be loaded.\n"
        "    130, 143, 129 - Stopped by Ctrl-C (SIGINT), SIGTERM or a closed terminal (SIGHUP).\n";
    // fputs does no formatting, so a percent sign added to the text would print as it stands; it
    // appends no newline either.
    std::fputs(help, stdout);
    // Redirected to a pipe or file, stdout is usually block-buffered; flushing hands the text over
    // now, whatever way the process ends.
    std::fflush(stdout);
}
