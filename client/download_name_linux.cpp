#include "client/download_name.h"

#include <sys/stat.h>
#include <unistd.h>

bool RemoveIfStillSame(const OpenFile& file)
{
    const QByteArray path = file.path.toLocal8Bit();
    struct stat st;
    if (lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != file.device ||
        st.st_ino != file.inode)
        return false;
    return unlink(path.constData()) == 0;
}
