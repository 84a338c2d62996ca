// What pages store (cookies, local storage, IndexedDB) is kept in the engine's
// folders for this program, so a "remember me" login or a web app's data
// outlives the program, and bounded there: a page can't fill the disk.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "app/failure.h"
#include "app/web_engine_webkit.h"
#include "history/codepage.h"
#include "history/error.h"

namespace quill {

namespace {

// The engine's folders for a program of this name, as it would pick them.
constexpr char kFolderName[] = "quillmere";

// A site past its share gets the engine's quota error; the total is the
// engine's bound for all sites together.
constexpr double kSiteBytes = 400.0 * 1024 * 1024;
constexpr double kTotalBytes = 1024.0 * 1024 * 1024;
// Where StoreWatch drops a site: past its share, with room for the engine's
// own files beside what it let the site store.
constexpr double kSiteDropBytes = kSiteBytes * 1.25;

// The engine takes its bounds as shares of the volume its folder is on.
double ShareOfVolume(const struct statvfs& volume, double bytes) {
  const double size = static_cast<double>(volume.f_blocks) * static_cast<double>(volume.f_frsize);
  return size > 0 ? std::min(1.0, bytes / size) : 1.0;
}

// Made private to the user: cookies are logins.
int MakeFolder(const std::string& path) {
  return g_mkdir_with_parents(path.c_str(), 0700) == 0 ? 0 : errno;
}

void SayNotKept(const std::string& folder, int error) {
  NarrowCodec codec;
  const std::wstring text = L"Quillmere：网页数据文件夹 " + DisplayPath(folder) + L" 不可用（" +
                            SystemErrorText(error) +
                            L"），网页保存的数据（登录等）只在本次运行中保留。";
  std::fprintf(stderr, "%s\n", codec.Encode(text).c_str());
}

// Bytes in the regular files under `folder`.
double BytesUnder(const std::string& folder) {
  double bytes = 0;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr) return 0;
  while (const char* name = g_dir_read_name(dir)) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      bytes += BytesUnder(path);
    } else if (S_ISREG(info.st_mode)) {
      bytes += static_cast<double>(info.st_size);
    }
  }
  g_dir_close(dir);
  return bytes;
}

// The host in the engine's name for an origin's folder, "http_example.com_0".
std::string HostOfFolder(const std::string& name) {
  const size_t first = name.find('_'), last = name.rfind('_');
  return first == std::string::npos || last <= first ? ""
                                                     : name.substr(first + 1, last - first - 1);
}

// Whether `host` belongs to the site the engine names `site` (a registrable
// domain, or a host).
bool OfSite(const std::string& host, const std::string& site) {
  return host == site ||
         (host.size() > site.size() && g_str_has_suffix(host.c_str(), site.c_str()) &&
          host[host.size() - site.size() - 1] == '.');
}

// What a site keeps that the bounds cover; cookies are left alone.
constexpr auto kBounded = static_cast<WebKitWebsiteDataTypes>(
    WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES |
    WEBKIT_WEBSITE_DATA_DOM_CACHE | WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS);

// The engine refuses what passes a site's share, but doesn't count the Blobs
// a page puts into IndexedDB: a page could fill the disk with them. So the
// databases are weighed, every second and four times a second while they grow
// (a disk can take 100 MB in that time), and a site past its share, or the
// largest sites while the total is past its bound, lose what they stored.
class StoreWatch {
 public:
  StoreWatch(WebKitWebsiteDataManager* store, std::string databases)
      : store_(store), databases_(std::move(databases)) {
    Next();
  }

 private:
  static constexpr guint kIdleLookMilliseconds = 1000, kGrowingLookMilliseconds = 250;

  void Next() {
    g_timeout_add(growing_ ? kGrowingLookMilliseconds : kIdleLookMilliseconds, &StoreWatch::OnLook,
                  this);
  }

  static gboolean OnLook(gpointer self) {
    auto* watch = static_cast<StoreWatch*>(self);
    RunFromC([&] { watch->Look(); });
    watch->Next();
    return G_SOURCE_REMOVE;
  }

  // Cheap while nothing is past a bound: a walk of the databases' folders.
  void Look() {
    if (busy_) return;
    hosts_.clear();
    double total = 0, largest = 0;
    if (GDir* dir = g_dir_open(databases_.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) {
        const double bytes = BytesUnder(databases_ + "/" + name);
        hosts_.emplace_back(HostOfFolder(name), bytes);
        total += bytes;
        largest = std::max(largest, bytes);
      }
      g_dir_close(dir);
    }
    growing_ = total > last_total_;
    last_total_ = total;
    if (largest <= kSiteDropBytes && total <= kTotalBytes) return;
    busy_ = true;
    webkit_website_data_manager_fetch(store_, kBounded, nullptr, &StoreWatch::OnFetched, this);
  }

  static void OnFetched(GObject*, GAsyncResult* result, gpointer self) {
    RunFromC([&] { static_cast<StoreWatch*>(self)->Drop(result); });
  }

  void Drop(GAsyncResult* result) {
    GList* sites = webkit_website_data_manager_fetch_finish(store_, result, nullptr);
    std::vector<std::pair<double, WebKitWebsiteData*>> by_size;
    double total = 0;
    for (GList* site = sites; site != nullptr; site = site->next) {
      auto* data = static_cast<WebKitWebsiteData*>(site->data);
      double bytes = 0;
      for (const auto& [host, size] : hosts_) {
        if (OfSite(host, webkit_website_data_get_name(data))) bytes += size;
      }
      by_size.emplace_back(bytes, data);
      total += bytes;
    }
    std::sort(by_size.begin(), by_size.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    GList* over = nullptr;
    for (const auto& [bytes, data] : by_size) {
      if (bytes <= kSiteDropBytes && total <= kTotalBytes) break;
      over = g_list_prepend(over, data);
      total -= bytes;
      SayDropped(webkit_website_data_get_name(data), bytes);
    }
    if (over != nullptr) {
      webkit_website_data_manager_remove(store_, kBounded, over, nullptr, &StoreWatch::OnRemoved,
                                         this);
    } else {
      busy_ = false;
    }
    g_list_free(over);
    g_list_free_full(sites, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  }

  static void OnRemoved(GObject*, GAsyncResult* result, gpointer self) {
    auto* watch = static_cast<StoreWatch*>(self);
    webkit_website_data_manager_remove_finish(watch->store_, result, nullptr);
    watch->busy_ = false;
  }

  static void SayDropped(const char* site, double bytes) {
    NarrowCodec codec;
    const std::wstring text =
        L"Quillmere：网站 " + FromUtf8(site != nullptr ? site : "") + L" 保存的数据（" +
        std::to_wstring(static_cast<long long>(bytes / (1 << 20))) + L" MB）超出限额，已被清除。";
    std::fprintf(stderr, "%s\n", codec.Encode(text).c_str());
  }

  WebKitWebsiteDataManager* store_;
  const std::string databases_;
  std::vector<std::pair<std::string, double>> hosts_;  // of the last look
  double last_total_ = 0;
  bool growing_ = false, busy_ = false;
};

}  // namespace

WebKitWebsiteDataManager* MakeWebsiteStore() {
  const std::string data = std::string(g_get_user_data_dir()) + "/" + kFolderName;
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + kFolderName;
  struct statvfs volume {};
  // The data folder last: the bounds are shares of its volume.
  for (const std::string& folder : {cache, data}) {
    int error = MakeFolder(folder);
    if (error == 0 &&
        (::access(folder.c_str(), W_OK | X_OK) != 0 || ::statvfs(folder.c_str(), &volume) != 0)) {
      error = errno;
    }
    if (error != 0) {
      // The pages still work; what they store goes with the program.
      SayNotKept(folder, error);
      return webkit_website_data_manager_new_ephemeral();
    }
  }
  // "/dev/null" can't be made a folder, so the engine goes without its HTTP
  // disk cache, which has no switch of its own: every reload fetches the page
  // afresh, and that cache's bookkeeping grew the network process by about
  // 1.7 KB an image request, for as long as the program ran.
  auto* store = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), "disk-cache-directory", "/dev/null",
                   "origin-storage-ratio", ShareOfVolume(volume, kSiteBytes), "total-storage-ratio",
                   ShareOfVolume(volume, kTotalBytes), nullptr));
  // Passwords typed in the login prompt serve the run only: the engine would
  // keep them in the desktop's keyring, which may ask to be unlocked.
  webkit_website_data_manager_set_persistent_credential_storage_enabled(store, FALSE);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(store), (data + "/cookies.sqlite").c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // As long as the store, which is the program's.
  static StoreWatch watch(store, data + "/databases/indexeddb/v1");
  return store;
}

}  // namespace quill
