// zkLeCabecalho: the header reader on a named file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "header_claim.h"
#include "misread_files.h"

bool zkLeCabecalho(const std::string& name, CABECALHO& header) {
    // Only a regular file is looked at: a pipe's bytes would be gone for the
    // reader, and opening one for reading must not wait for a writer.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status;
    bool found = false;
    CABECALHO claim;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        ocelo::HeaderBytes in(fd, static_cast<uint64_t>(status.st_size));
        found = ocelo::readHeaderClaim(in, claim);
    }
    ::close(fd);
    if (!found) return false;
    // The files that OpenCV would decode wrongly go to the image library.
    const std::string format = claim.format;
    if (claim.opencv && (format == "pgm" || format == "ppm" || format == "bmp" || format == "jpeg"))
        claim.opencv = ocelo::howOpenCvReads(name.c_str()) != ocelo::OpenCvReading::Wrongly;
    header = claim;
    return true;
}
