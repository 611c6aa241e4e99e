// memoria-record: installed setgid to the record directory's group, so that every user's
// game can create and save the record files while no user can write into the directory by
// hand. It trusts nothing of its caller's but the command and the two lines on standard
// input: no environment, no working directory, no path; the directory is compiled in.

#include "records/helper.h"

#include <cstdlib>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    // A caller may start it with 0, 1 or 2 closed, so that a record file opened next would
    // take that number and the answer would be written into it.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd)
            return records::helperFailure;
    }
    ::clearenv();
    ::umask(022);
    if (::chdir("/") != 0)
        return records::helperFailure;
    if (argc != 2)
        return records::helperUsage;
    return records::runHelper(argv[1], MEMORIA_RECORD_DIR, std::cin, std::cout);
}
