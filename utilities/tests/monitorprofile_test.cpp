/*
 * Publishes a colour profile on the X root window the way a colour manager does and checks that
 * getMonitorColorSpace follows it. The property is removed, set and removed again, with a server
 * round trip after each change.
 */
#include <pixkit/macutils.h>

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Passing 0 creates the atom if no client has used the name yet. The length leaves out the
// terminating zero: 13 - 1 = 12. The reply is allocated by xcb and freed by the caller.
xcb_atom_t profileAtom(xcb_connection_t *connection)
{
    static const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Runs on an X server (Xvfb): a colour manager publishes the monitor profile on the root window.
TEST(MonitorColorSpace, FollowsTheRootWindowProfile)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11 && x11->connection()) << "needs the xcb platform";
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t atom = profileAtom(connection);
    ASSERT_NE(atom, static_cast<xcb_atom_t>(XCB_ATOM_NONE));

    xcb_delete_property(connection, root, atom);
    // Requests are only queued. Waiting for a reply proves that the server has handled everything
    // sent before it, so the lookup below sees the change.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    EXPECT_EQ(MacUtils::getMonitorColorSpace(), QColorSpace(QColorSpace::SRgb));

    const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(profile.isEmpty());
    // The format is 8 bits per element, so the element count is the profile's byte size.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_CARDINAL, 8,
                        profile.size(), profile.constData());
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    EXPECT_EQ(MacUtils::getMonitorColorSpace(), QColorSpace(QColorSpace::DisplayP3));

    // The root window outlives this test, so the profile is taken off again for whoever reads it
    // next.
    xcb_delete_property(connection, root, atom);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace
