// How an address as typed is read, for loading it and for keeping it in
// url.txt: the blanks around it, and a local file's path.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// The address without the spaces, tabs and other C0 controls around it, as
// browsers and the URL standard drop them.
std::wstring_view WithoutBlanksAround(std::wstring_view address);

// The address with the password of its user taken out, as url.txt and the
// list keep it: "http://admin:s3cret@host/" gives "http://admin@host/".
// Only an address with "scheme://" has one; anything else is kept as it is.
std::wstring WithoutPassword(std::wstring_view address);

// A drive: one ASCII letter, ":", then "\" or "/" or nothing ("C:\dir",
// "C:/x", "C:"). "h:8080/x" is a host with a port.
bool IsDrive(std::wstring_view address);

// A local file's absolute path: "/dir/page.html" (but not "//host/..."), or
// a drive's, "C:\dir\page.html" or "C:/dir/page.html".
bool IsLocalPath(std::wstring_view address);

// The file:// URL of such a path, its UTF-8 bytes percent-encoded but for the
// unreserved ones and the separators, so that "#", "?", "%", spaces and every
// character beyond ASCII are the file's own: "/tmp/我 #1" gives
// "file:///tmp/%E6%88%91%20%231", "C:\a b" gives "file:///C:/a%20b".
std::wstring FileUrl(std::wstring_view path);

}  // namespace quill
