#include "GlassHobCore/site/Site.h"

#include <gtest/gtest.h>

using glasshob::Site;

TEST(SiteTests, anAddressThatIsNoWebAddressGivesTheBuiltInSite) {
    for (const char* address : {"", "ftp://x", "not a url", "https://", "HTTPS", "//host", "https://[::1", "file:///x"})
        EXPECT_EQ(Site::at(address), Site::builtIn()) << address;
}

TEST(SiteTests, theNameAndTheHostFollowTheAddress) {
    const Site school = Site::at("https://WWW.Gallery.School.example/art");
    EXPECT_EQ(school.name, "gallery.school.example");
    EXPECT_EQ(school.webHost, "www.gallery.school.example");
    EXPECT_EQ(school.base.path(), "/art");
    EXPECT_EQ(Site::at("https://me:secret@host.example:8443/a?b=c#d").base, QUrl("https://host.example:8443/a"));
    EXPECT_FALSE(school.isLocal());
    // A look-alike shows its true name.
    EXPECT_EQ(Site::at("https://www.gl\u00e4sshob.example").name, "xn--glsshob-6wa.example");

    EXPECT_TRUE(Site::at("http://localhost:8080").isLocal());
    EXPECT_EQ(Site::at("http://localhost:8080").name, "localhost");
    EXPECT_TRUE(Site::at("http://127.0.0.1").isLocal());
    EXPECT_FALSE(Site::at("http://localhost.example").isLocal());
}
