/*
 * Resolves font identifiers to Cairo faces. A fixed table names the file and build-supplied
 * checksum of each known identifier; Load reads the file into memory, checks a known font's
 * checksum, opens it with FreeType from memory and wraps it in a Cairo face. Face loads known
 * identifiers on first use. Each face carries its bytes and FreeType face as Cairo user data,
 * freed when Cairo drops its last reference. Failures are remembered per identifier, so they are
 * logged once and not retried.
 */
#include "Fonts.h"

#include "GraphicsLog.h"
#include "Resources.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glib.h>

#include <fstream>
#include <memory>
#include <sstream>

#ifndef VQ_NUNITO_REGULAR_SHA256
#error "VQ_NUNITO_REGULAR_SHA256 must come from tools/font.sha256 through the build"
#endif
#ifndef VQ_NUNITO_BOLD_SHA256
#error "VQ_NUNITO_BOLD_SHA256 must come from tools/font.sha256 through the build"
#endif

namespace iplug::igraphics
{

namespace
{
// Every text of the editor asks for "Nunito"; this is the one place that says which file that is.
const KnownFont kKnownFonts[] = {
    {"Nunito", "Nunito-Regular.ttf", VQ_NUNITO_REGULAR_SHA256},
    {"Nunito-Bold", "Nunito-Bold.ttf", VQ_NUNITO_BOLD_SHA256},
};

// The face keeps the file's bytes in memory; both go when Cairo drops its last reference.
struct FaceOwner
{
  std::string bytes;
  FT_Face face = nullptr;
};

// Only the key's address matters; it names the user-data slot on the face.
const cairo_user_data_key_t kFaceOwnerKey{};

void DestroyFaceOwner(void* p)
{
  auto* owner = static_cast<FaceOwner*>(p);
  if (owner->face) FT_Done_Face(owner->face);
  delete owner;
}

FT_Library Library()
{
  // One library for the process, created on the UI thread on first use and kept for the process's life.
  static FT_Library library = []
  {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

bool ReadFile(const std::string& path, std::string& out)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}
} // namespace

const KnownFont* FindKnownFont(const std::string& id)
{
  for (const KnownFont& f : kKnownFonts)
    if (id == f.id) return &f;
  return nullptr;
}

std::string Sha256Hex(const std::string& bytes)
{
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size());
  std::string result = hex ? hex : "";
  g_free(hex);
  return result;
}

FontRegistry::~FontRegistry()
{
  // Drops the registry's reference; a face still referenced elsewhere lives on.
  for (auto& [id, face] : mFaces)
    cairo_font_face_destroy(face);
}

bool FontRegistry::Load(const std::string& id, const std::string& resourceName,
                        const std::string& resourceDir)
{
  // An identifier already loaded is not read again, whatever name is passed.
  if (mFaces.count(id)) return true;
  const KnownFont* known = FindKnownFont(id);
  // A known identifier ignores resourceName, so a caller cannot swap its file.
  const std::string file = known ? known->file : resourceName;
  auto fail = [&](const std::string& why)
  {
    if (!mFailed[id]) GraphicsLog("cannot load font \"" + id + "\" from \"" + file + "\": " + why);
    mFailed[id] = true;
    return false;
  };

  const std::string path = FindResource(resourceDir, file);
  auto owner = std::make_unique<FaceOwner>();
  if (path.empty() || !ReadFile(path, owner->bytes)) return fail("no such file under " + resourceDir);
  if (known)
  {
    const std::string sum = Sha256Hex(owner->bytes);
    if (sum != known->sha256) return fail("checksum " + sum + " differs from the recorded " + known->sha256);
  }
  // FreeType reads the face from owner->bytes without copying, which is why the bytes must live as
  // long as the face.
  if (!Library() || FT_New_Memory_Face(Library(), reinterpret_cast<const FT_Byte*>(owner->bytes.data()),
                                       FT_Long(owner->bytes.size()), 0, &owner->face) != 0)
    return fail("not a font FreeType can read");

  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owner->face, 0);
  if (cairo_font_face_set_user_data(face, &kFaceOwnerKey, owner.get(), DestroyFaceOwner) !=
      CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    return fail("Cairo could not hold the face");
  }
  // From here the face's destroy callback owns the FaceOwner.
  owner.release();
  mFaces[id] = face;
  return true;
}

cairo_font_face_t* FontRegistry::Face(const std::string& id, const std::string& resourceDir)
{
  if (auto it = mFaces.find(id); it != mFaces.end()) return it->second;
  // A failed identifier gives null at once, with no new attempt or log line.
  if (mFailed.count(id)) return nullptr;
  if (FindKnownFont(id) && Load(id, "", resourceDir)) return mFaces[id];
  // An unknown identifier that was never loaded is logged once and then answered from the failed
  // set.
  if (!FindKnownFont(id))
  {
    GraphicsLog("font \"" + id + "\" was never loaded; drawing its texts in the default sans font");
    mFailed[id] = true;
  }
  return nullptr;
}

} // namespace iplug::igraphics
