// Prints the version resource of the program named on the command line, read
// back through the version API that Explorer uses: first the fields as the
// Details tab of its Properties lists them, then what that tab leaves out, so
// that a test can compare every field. The strings are those of the first
// language in Translation, as Explorer takes them, read as UTF-16 and printed
// in UTF-8, so that every letter comes through whatever Wine's code page.
// Exits with 1 when the resource or one of its strings is missing.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Translation {
  WORD language;
  WORD code_page;
};

std::string version(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(high), LOWORD(high), HIWORD(low),
                LOWORD(low));
  return text;
}

std::string utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return "(not UTF-16)";
  }
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
  converted.resize(static_cast<std::size_t>(size) - 1);
  return converted;
}

BOOL CALLBACK add_language(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", language);
  std::string& languages = *reinterpret_cast<std::string*>(list);
  if (!languages.empty()) {
    languages += ' ';
  }
  languages += text;
  return TRUE;
}

// The languages the resource itself is stored under, as FindResourceEx sees them.
std::string resource_languages(const char* path) {
  HMODULE module =
      LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  std::string languages;
  if (module != nullptr) {
    EnumResourceLanguagesA(module, RT_VERSION, MAKEINTRESOURCEA(1), add_language,
                           reinterpret_cast<LONG_PTR>(&languages));
    FreeLibrary(module);
  }
  return languages.empty() ? "(none)" : languages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_info <program.exe>\n");
    return 2;
  }
  const char* path = argv[1];
  // The wide functions throughout: the block that GetFileVersionInfoA returns
  // is meant for VerQueryValueA, which would give the texts in the ANSI code page.
  wchar_t wide_path[MAX_PATH] = L"";
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide_path, MAX_PATH);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(wide_path, &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoW(wide_path, 0, size, data.data())) {
    std::fprintf(stderr, "%s: no version resource (error %lu)\n", path, GetLastError());
    return 1;
  }

  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO) ||
      static_cast<VS_FIXEDFILEINFO*>(value)->dwSignature != 0xFEEF04BD) {
    std::fprintf(stderr, "%s: no fixed version information\n", path);
    return 1;
  }
  const VS_FIXEDFILEINFO fixed = *static_cast<VS_FIXEDFILEINFO*>(value);

  std::vector<Translation> translations;
  if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length)) {
    auto* first = static_cast<Translation*>(value);
    translations.assign(first, first + length / sizeof(Translation));
  }
  if (translations.empty()) {
    std::fprintf(stderr, "%s: no Translation\n", path);
    return 1;
  }

  wchar_t block[64];
  std::swprintf(block, sizeof block / sizeof *block, L"\\StringFileInfo\\%04X%04X\\",
                translations[0].language, translations[0].code_page);
  bool missing = false;
  auto text = [&](const wchar_t* name) -> std::string {
    if (VerQueryValueW(data.data(), (block + std::wstring(name)).c_str(), &value, &length)) {
      return utf8(static_cast<const wchar_t*>(value));
    }
    std::fprintf(stderr, "%s: no %s in %s\n", path, utf8(name).c_str(), utf8(block).c_str());
    missing = true;
    return "(missing)";
  };

  wchar_t language[128] = L"";
  VerLanguageNameW(translations[0].language, language, sizeof language / sizeof *language);
  std::string listed;
  for (const Translation& translation : translations) {
    char pair[16];
    std::snprintf(pair, sizeof pair, "%s%04X %u", listed.empty() ? "" : ", ", translation.language,
                  translation.code_page);
    listed += pair;
  }

  std::printf("File description   %s\n", text(L"FileDescription").c_str());
  std::printf("File version       %s\n",
              version(fixed.dwFileVersionMS, fixed.dwFileVersionLS).c_str());
  std::printf("Product name       %s\n", text(L"ProductName").c_str());
  std::printf("Product version    %s\n", text(L"ProductVersion").c_str());
  std::printf("Copyright          %s\n", text(L"LegalCopyright").c_str());
  std::printf("Language           %s\n", utf8(language).c_str());
  std::printf("Original filename  %s\n", text(L"OriginalFilename").c_str());
  std::printf("\n");
  std::printf("FileVersion        %s\n", text(L"FileVersion").c_str());
  std::printf("PRODUCTVERSION     %s\n",
              version(fixed.dwProductVersionMS, fixed.dwProductVersionLS).c_str());
  std::printf("FILEFLAGS          0x%lX\n", fixed.dwFileFlags & fixed.dwFileFlagsMask);
  std::printf("FILEOS             0x%lX\n", fixed.dwFileOS);
  std::printf("FILETYPE           0x%lX\n", fixed.dwFileType);
  std::printf("Translation        %s\n", listed.c_str());
  std::printf("Resource language  %s\n", resource_languages(path).c_str());
  return missing ? 1 : 0;
}
