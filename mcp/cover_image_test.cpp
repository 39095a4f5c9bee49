#include "mcp/cover_image.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::mcp::tools {
namespace {

const std::string jpeg_start("\xFF\xD8\xFF\xE0", 4);
const std::string png_start("\x89PNG\r\n\x1A\n", 8);

class CoverImage : public ::testing::Test {
  protected:
    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    catalogue::testing::TempFolder folder_;
};

TEST_F(CoverImage, ReadsJpegAndPngFilesWhole) {
    const std::string jpeg = jpeg_start + std::string(1000, 'j');
    EXPECT_EQ(read_cover_image(file("cover.jpg", jpeg)).value(), jpeg);
    EXPECT_EQ(read_cover_image(file("cover.JPEG", jpeg)).value(), jpeg);
    const std::string png = png_start + std::string(10, 'p');
    EXPECT_EQ(read_cover_image(file("front.png", png)).value(), png);
    // The name and the signature are checked, not which of the two kinds each claims.
    EXPECT_EQ(read_cover_image(file("front.Png.jpg", png)).value(), png);
}

// A path can come from text the assistant read; only image files may leave the machine.
TEST_F(CoverImage, RefusesOtherFilesNamingThePath) {
    const struct {
        std::string name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----",
         "only .jpg, .jpeg and .png files are sent as covers"},
        {"notes.txt", jpeg_start + "text", "only .jpg, .jpeg and .png files are sent as covers"},
        {"jpg", jpeg_start, "only .jpg, .jpeg and .png files are sent as covers"},
        {"cover.jpg.txt", jpeg_start, "only .jpg, .jpeg and .png files are sent as covers"},
        {"passwords.png", "root:x:0:0:root:/root:/bin/bash\n", "it is not a JPEG or PNG image"},
        {"empty.jpg", "", "it is not a JPEG or PNG image"},
        {"short.png", png_start.substr(0, 7), "it is not a JPEG or PNG image"},
    };
    for (const auto& c : cases) {
        const std::string path = file(c.name, c.bytes);
        const auto got = read_cover_image(path);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, "refused " + path + ": " + c.why);
    }
    // Judged by the name before the file is looked at: the key's folder is never probed.
    EXPECT_EQ(read_cover_image("/nonexistent/.ssh/id_ed25519").error().message,
              "refused /nonexistent/.ssh/id_ed25519: only .jpg, .jpeg and .png files are sent as "
              "covers");
}

TEST_F(CoverImage, RefusesFoldersAndPipesWithoutReading) {
    const auto folder = folder_.path() / "album.jpg";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(read_cover_image(folder.string()).error().message,
              "refused " + folder.string() + ": not a regular file");
    // A pipe that nobody writes to would block a plain read for ever.
    const auto pipe = folder_.path() / "cover.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(read_cover_image(pipe.string()).error().message,
              "refused " + pipe.string() + ": not a regular file");
}

TEST_F(CoverImage, MissingFileAndSizeLimit) {
    const std::string missing = (folder_.path() / "gone.jpg").string();
    EXPECT_EQ(read_cover_image(missing).error().message,
              "cannot read " + missing + ": No such file or directory");

    std::string exact = jpeg_start;
    exact.resize(16777216, 'x');
    EXPECT_EQ(read_cover_image(file("exact.jpg", exact)).value().size(), 16777216u);
    exact += 'x';
    EXPECT_EQ(read_cover_image(file("over.jpg", exact)).error().message,
              "the image is 16 MB; the limit is 16 MB");
}

}  // namespace
}  // namespace quillet::mcp::tools
