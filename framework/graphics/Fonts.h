// The editor's fonts: identifiers mapped to font files (checked against their recorded SHA-256) and turned
// into Cairo font faces through FreeType.
#pragma once

#include <map>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug::igraphics
{

// One font the toolkit knows by identifier: its file among the resources and the file's SHA-256 in hex.
struct KnownFont
{
  const char* id;
  const char* file;
  const char* sha256;
};

// [any-thread] The known font of an identifier, or null.
const KnownFont* FindKnownFont(const std::string& id);

// [any-thread] SHA-256 of a byte string as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

// The fonts one editor has loaded, by identifier.
class FontRegistry
{
public:
  FontRegistry() = default;
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;
  ~FontRegistry();

  // [ui-thread] Loads a font under `id`. A known identifier always reads its own file and refuses one whose
  // checksum differs; other identifiers read `resourceName`. Logs and returns false on failure.
  bool Load(const std::string& id, const std::string& resourceName, const std::string& resourceDir);

  // [ui-thread] The face of `id`, loading a known identifier on first use; null when it cannot be had.
  cairo_font_face_t* Face(const std::string& id, const std::string& resourceDir);

private:
  std::map<std::string, cairo_font_face_t*> mFaces;
  std::map<std::string, bool> mFailed; // logged once per identifier
};

} // namespace iplug::igraphics
