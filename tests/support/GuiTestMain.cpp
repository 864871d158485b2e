// main() of the GUI tests: an application on the offscreen platform, and message boxes that
// fail the test unless a test scripts them.
#include "ScriptedMessages.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    land::ui::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    land::test::ScriptedMessages strict(land::test::ScriptedMessages::Mode::Strict);
    return RUN_ALL_TESTS();
}
