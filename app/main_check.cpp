// sarvik-check: checks Intel HEX files from the command line with the window's checker and
// prints its messages exactly as the message list shows them.

#include "check_run.h"

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // A closed standard stream gets /dev/null opened the wrong way round in its place, so no file
    // opened later takes its number and every use of it fails visibly.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // A file-size limit makes writes fail, to be reported, rather than end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The user's locale is loaded only when a text needs it (user_locale.h).
    return sarvik::RunSarvikCheck(std::vector<std::string>(argv + 1, argv + argc));
}
