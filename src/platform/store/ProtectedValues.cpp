/*
 * Turns the text of protected keys into a prefixed Base64 form on its way into the current store,
 * and back on its way out. Both directions take the encryption key from KeyOf, which caches it in
 * the store object and, for a store on disk, has the file helpers make it. The list of protected
 * keys is shared by the whole process, so it must be set before the first read or write that
 * depends on it.
 */
#include "platform/store/ProtectedValues.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/base/Log.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/StoreError.h"

namespace citydrive {

namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes its descriptor on every way out of a scope, a throw included. It cannot be copied, since
// two owners would close the same number twice.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes early so that the caller learns of a close error, which the destructor would drop.
    // The field becomes -1 first, so the destructor does not close the number again.
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return close(fd) == 0;
    }

  private:
    int fd_;
};

// nullopt when there is no key file yet.
std::optional<crypto::Bytes> ReadKeyFile(const std::filesystem::path& path) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) {
        // Only a missing file means "no key yet". Any other failure throws, including the one
        // O_NOFOLLOW gives for a symbolic link.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw StoreError(path, SystemError("cannot read the key file"));
    }
    // Asks the open descriptor, not the path, so the checks below concern the very file that is
    // read even if the name is moved meanwhile.
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        throw StoreError(path, SystemError("cannot read the key file"));
    }
    if (!S_ISREG(info.st_mode)) {
        throw StoreError(path, "the key file is not a regular file");
    }
    if (info.st_size != static_cast<off_t>(crypto::kAesGcmKeySize)) {
        throw StoreError(path, "the key file has " + std::to_string(info.st_size) +
                                   " bytes instead of " + std::to_string(crypto::kAesGcmKeySize) +
                                   " (left untouched)");
    }
    // The mask picks the group and other bits: 0644 leaves 044 and is narrowed, while 0600 and
    // 0400 leave 0 and stay as they are.
    if ((info.st_mode & 077) != 0) {
        // Whoever else can read the key can open every protected value.
        if (fchmod(file.get(), 0600) != 0) {
            throw StoreError(
                path, SystemError("others can read the key file and its mode cannot be narrowed"));
        }
        Log().warn("{}: others could read the key file; its mode is now 0600", path.string());
    }
    crypto::Bytes key(crypto::kAesGcmKeySize);
    std::size_t done = 0;
    // A read may be interrupted or return fewer bytes than asked, so the loop goes on from `done`.
    // A file that ends early gives 0 and is refused, with the partial key wiped.
    while (done < key.size()) {
        const ssize_t got = read(file.get(), key.data() + done, key.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            crypto::Wipe(key);
            throw StoreError(path, SystemError("cannot read the key file"));
        }
        done += static_cast<std::size_t>(got);
    }
    return key;
}

// A write may take only part of the data: after 20 of 32 bytes, the next call starts at offset 20
// with 12 left. A result of 0 counts as failure, so the loop cannot spin.
void WriteAll(int fd, const crypto::Bytes& data, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            throw StoreError(path, SystemError("cannot write the key file"));
        }
        done += static_cast<std::size_t>(wrote);
    }
}

// The key goes to a private temporary file first and is linked into place
// whole, so a kill never leaves a short key file behind, and a key file made
// meanwhile by another process is never replaced.
crypto::Bytes CreateKeyFile(const std::filesystem::path& path) {
    // Each round looks for a finished key file first. It ends with a key, a throw, or, when
    // another process linked its file in between, a further round that reads that file.
    for (;;) {
        if (std::optional<crypto::Bytes> existing = ReadKeyFile(path)) {
            return std::move(*existing);
        }
        crypto::Bytes key = crypto::RandomBytes(crypto::kAesGcmKeySize);
        std::filesystem::path temporary = path;
        temporary += ".new-" + crypto::RandomAlphanumeric(12);
        // The temporary file stands in the same folder because a hard link cannot cross file
        // systems. O_EXCL refuses a name that already exists.
        FileDescriptor file(
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.get() < 0) {
            throw StoreError(temporary, SystemError("cannot create the key file"));
        }
        try {
            // The umask may have narrowed the mode; the owner must read it.
            if (fchmod(file.get(), 0600) != 0) {
                throw StoreError(temporary, SystemError("cannot set the key file's mode"));
            }
            WriteAll(file.get(), key, temporary);
            // The bytes must be on disk before the final name points to them, or a power loss
            // could leave that name on an incomplete key.
            if (fsync(file.get()) != 0 || !file.Close()) {
                throw StoreError(temporary, SystemError("cannot write the key file"));
            }
        } catch (...) {
            unlink(temporary.c_str());
            crypto::Wipe(key);
            throw;
        }
        const int linked = link(temporary.c_str(), path.c_str());
        // Kept because unlink may change errno; it is put back before SystemError reads it.
        const int linkError = errno;
        unlink(temporary.c_str());
        if (linked == 0) {
            // Syncing the folder makes the new name itself last through a power loss. This is best
            // effort: the key is already in place, so a failure here is ignored.
            FileDescriptor dir(
                open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dir.get() >= 0) {
                fsync(dir.get());
            }
            return key;
        }
        // This key has encrypted nothing yet, so it can be dropped when the link fails.
        crypto::Wipe(key);
        if (linkError != EEXIST) {
            errno = linkError;
            throw StoreError(path, SystemError("cannot create the key file"));
        }
    }
}

}  // namespace

namespace {
std::vector<std::string>& ProtectedKeys() {
    static std::vector<std::string> keys;
    return keys;
}
}  // namespace

// Replaces the whole list and touches no stored value. A sealed value whose key is left out of the
// new list is then returned by GetString in its encrypted form.
void ProtectedValues::SetProtectedKeys(std::vector<std::string> keys) {
    ProtectedKeys() = std::move(keys);
}

bool ProtectedValues::IsProtectedKey(std::string_view key) {
    const auto& keys = ProtectedKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Looks at the prefix alone; whether the rest decrypts shows only in GetString.
bool ProtectedValues::IsSealed(std::string_view stored) { return stored.starts_with(kPrefix); }

std::filesystem::path ProtectedValues::KeyFilePath(const std::filesystem::path& dataDir) {
    return dataDir / kKeyFileName;
}

// With no key file the cached key stays unset, leaving KeyOf to make one when it is first needed.
void ProtectedValues::LoadExistingKey(PreferenceStore& store) {
    if (!store.IsInMemory() && !store.protectedKey_) {
        store.protectedKey_ = ReadKeyFile(KeyFilePath(*store.DataDir()));
    }
}

// A cached key serves any store, but a read-only store without one throws, since making a key
// would write to its folder. The file is not looked for in that case, so LoadExistingKey must have
// run before. The returned reference points into the store and must not outlive it.
const crypto::Bytes& ProtectedValues::KeyOf(PreferenceStore& store) {
    if (!store.protectedKey_ && store.IsReadOnly()) {
        throw StoreError(KeyFilePath(*store.DataDir()),
                         "no key file, and the store is opened read-only");
    }
    if (!store.protectedKey_) {
        store.protectedKey_ = store.IsInMemory() ? crypto::RandomBytes(crypto::kAesGcmKeySize)
                                                 : CreateKeyFile(KeyFilePath(*store.DataDir()));
    }
    return *store.protectedKey_;
}

std::string ProtectedValues::GetString(std::string_view key, std::string_view def) {
    PreferenceStore& store = PreferenceStore::Current();
    if (!IsProtectedKey(key)) {
        return store.GetString(key, def);
    }
    // `stored` points into `found`, the local result, which must therefore live until the function
    // returns. An absent key or a value that is not text gives `def`, whereas a failed decryption
    // gives empty text.
    const std::optional<PreferenceStore::Value> found = store.Find(key);
    const auto* stored = found ? std::get_if<std::string>(&*found) : nullptr;
    if (stored == nullptr) {
        return std::string(def);
    }
    if (!IsSealed(*stored)) {
        return *stored;
    }
    const std::optional<crypto::Bytes> sealed =
        crypto::Base64Decode(std::string_view(*stored).substr(kPrefix.size()));
    std::optional<std::string> plain;
    if (sealed) {
        // A StoreError from KeyOf is logged here and the value reads as empty. SetString lets the
        // same error through, so a write without a key fails before the store is changed.
        try {
            plain = crypto::AesGcmDecrypt(KeyOf(store), *sealed, key);
        } catch (const StoreError& error) {
            Log().error("protected value {}: {}", key, error.what());
        }
    }
    if (!plain) {
        Log().warn("protected value {} does not decrypt; read as empty", key);
        return {};
    }
    return std::move(*plain);
}

void ProtectedValues::SetString(std::string_view key, std::string_view value) {
    PreferenceStore& store = PreferenceStore::Current();
    if (!IsProtectedKey(key)) {
        store.SetString(key, value);
        return;
    }
    // The key name is authenticated with the text, so a value sealed under "a" and copied to "b"
    // does not decrypt there.
    const crypto::Bytes sealed = crypto::AesGcmEncrypt(KeyOf(store), value, key);
    store.SetString(key, std::string(kPrefix) + crypto::Base64Encode(sealed));
}

bool ProtectedValues::HasKey(std::string_view key) {
    return PreferenceStore::Current().HasKey(key);
}

void ProtectedValues::DeleteKey(std::string_view key) { PreferenceStore::Current().DeleteKey(key); }

}  // namespace citydrive
