// The system's narrow code page on Linux: the character set of the
// environment's locale, through iconv; and the system's texts for errors and
// paths.
#include "history/codepage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "history/codepage_units.h"
#include "history/error.h"

namespace quill {

struct NarrowCodec::Impl {
  iconv_t to_wide = reinterpret_cast<iconv_t>(-1);
  iconv_t to_narrow = reinterpret_cast<iconv_t>(-1);
  bool utf8 = false;
};

NarrowCodec::NarrowCodec() : impl_(std::make_unique<Impl>()) {
  std::string codeset;
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user != static_cast<locale_t>(0)) {
    const char* name = nl_langinfo_l(CODESET, user);
    if (name != nullptr) codeset = name;
    freelocale(user);
  }
  // The C and POSIX locales name plain ASCII; like current runtimes, they are
  // taken as UTF-8 here, so Chinese history written elsewhere still reads.
  if (codeset.empty() || codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
    impl_->utf8 = true;
    return;
  }
  impl_->to_wide = iconv_open("WCHAR_T", codeset.c_str());
  impl_->to_narrow = iconv_open(codeset.c_str(), "WCHAR_T");
  // A code set iconv doesn't know is read and written as UTF-8 too.
  if (impl_->to_wide == reinterpret_cast<iconv_t>(-1) ||
      impl_->to_narrow == reinterpret_cast<iconv_t>(-1)) {
    impl_->utf8 = true;
  }
}

std::wstring SystemErrorText(int error) {
  // From the user's locale, not the program's: the toolkit may leave the
  // program's own messages locale at "C", and then the text is English.
  NarrowCodec codec;
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return codec.Decode(std::strerror(error));
  std::wstring text = codec.Decode(strerror_l(error, user));
  freelocale(user);
  return text;
}

NarrowCodec::~NarrowCodec() {
  if (impl_->to_wide != reinterpret_cast<iconv_t>(-1)) iconv_close(impl_->to_wide);
  if (impl_->to_narrow != reinterpret_cast<iconv_t>(-1)) iconv_close(impl_->to_narrow);
}

std::wstring NarrowCodec::Decode(std::string_view bytes, BadBytes bad) {
  if (impl_->utf8) return FromUtf8(bytes, bad);
  std::wstring text;
  if (bytes.empty()) return text;
  // One byte never gives more than one character.
  std::vector<wchar_t> out(bytes.size() + 1);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  iconv(impl_->to_wide, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    // A NUL would end the text early wherever it is used: it counts as bad.
    const size_t good = std::string_view(in, in_left).find('\0');
    size_t chunk_left = good == std::string_view::npos ? in_left : good;
    const size_t chunk = chunk_left;
    while (chunk_left > 0) {
      char* out_ptr = reinterpret_cast<char*>(out.data());
      size_t out_left = out.size() * sizeof(wchar_t);
      size_t r = iconv(impl_->to_wide, &in, &chunk_left, &out_ptr, &out_left);
      text.append(out.data(), (out.size() * sizeof(wchar_t) - out_left) / sizeof(wchar_t));
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ (invalid) or EINVAL (cut off at the end): this byte, go on.
      AppendBadByte(text, static_cast<unsigned char>(*in), bad);
      ++in;
      --chunk_left;
      iconv(impl_->to_wide, nullptr, nullptr, nullptr, nullptr);
    }
    in_left -= chunk;
    if (in_left > 0) {  // the NUL
      AppendBadByte(text, 0, bad);
      ++in;
      --in_left;
    }
  }
  return text;
}

bool NarrowCodec::EncodeInto(std::wstring_view text, std::string& bytes) {
  if (impl_->utf8) {
    bytes += ToUtf8(text);
    return true;
  }
  if (text.empty()) return true;
  bool held = true;
  std::vector<char> out(text.size() * 8 + 16);
  const char* start = reinterpret_cast<const char*>(text.data());
  char* in = const_cast<char*>(start);
  size_t in_left = text.size() * sizeof(wchar_t);
  iconv(impl_->to_narrow, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* out_ptr = out.data();
    size_t out_left = out.size();
    size_t r = iconv(impl_->to_narrow, &in, &in_left, &out_ptr, &out_left);
    bytes.append(out.data(), out.size() - out_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the code page lacks: its escapes, then on with the next.
    const size_t at = static_cast<size_t>(in - start) / sizeof(wchar_t);
    bytes += PercentEscapeUtf8(text.substr(at, 1), nullptr);
    held = false;
    in += sizeof(wchar_t);
    in_left -= sizeof(wchar_t);
    iconv(impl_->to_narrow, nullptr, nullptr, nullptr, nullptr);
  }
  // A stateful code page may need its closing shift sequence.
  char* out_ptr = out.data();
  size_t out_left = out.size();
  iconv(impl_->to_narrow, nullptr, nullptr, &out_ptr, &out_left);
  bytes.append(out.data(), out.size() - out_left);
  return held;
}

std::wstring DisplayPath(const std::filesystem::path& path) { return DisplayText(path.native()); }

}  // namespace quill
