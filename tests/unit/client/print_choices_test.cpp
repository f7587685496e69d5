#include "client/print_choices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PrintChoices, ALabelDesksChoiceIsKeptPerSiteAndOnlyWhatWouldBeReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("print.ini");
    const PrintChoice label{"Label", 100, 150, false, 2, 2, 2, 2};
    const PrintChoice office{"Office", 210, 297, true, 10, 12.5, 10, 12.5};
    {
        PrintChoices choices(path);
        EXPECT_FALSE(choices.For("www.vantor-freight.example"));
        choices.Remember("www.vantor-freight.example", label);
        choices.Remember("app1.vantor-cargo.example", office);
        choices.Remember("", office);
        EXPECT_EQ(choices.For("www.vantor-freight.example"), label);
    }
    // The next run reads them back, each site its own.
    PrintChoices again(path);
    EXPECT_EQ(again.For("www.vantor-freight.example"), label);
    EXPECT_EQ(again.For("app1.vantor-cargo.example"), office);
    EXPECT_FALSE(again.For(""));
    EXPECT_FALSE(again.For("other.example"));

    // A queue name that could break the file's lines is never kept.
    again.Remember("www.vantor-freight.example", PrintChoice{"Label\n[Print]", 100, 150, false, 0, 0, 0, 0});
    EXPECT_EQ(PrintChoices(path).For("www.vantor-freight.example"), label);
}

TEST(PrintChoices, TextThatIsNoChoiceGivesTheDialogsDefaults)
{
    EXPECT_EQ(PrintChoiceFrom("Label;100.0;150.0;portrait;2.0;2.0;2.0;2.0"),
              (PrintChoice{"Label", 100, 150, false, 2, 2, 2, 2}));
    for (const char* text : {
             "",
             "Label;100;150;portrait;0;0;0",                 // a part missing
             "Label;100;150;sideways;0;0;0;0",               // no orientation
             ";100;150;portrait;0;0;0;0",                    // no printer
             "Lab el;100;150;portrait;0;0;0;0",              // not a queue name
             "a/b;100;150;portrait;0;0;0;0",
             "Label;abc;150;portrait;0;0;0;0",               // not a number
             "Label;1;150;portrait;0;0;0;0",                 // no such paper
             "Label;100;99999;portrait;0;0;0;0",
             "Label;nan;150;portrait;0;0;0;0",
             "Label;100;150;portrait;-1;0;0;0",              // no such margin
             "Label;100;150;portrait;0;0;0;inf",
         }) {
        EXPECT_FALSE(PrintChoiceFrom(QString::fromUtf8(text))) << text;
    }
}
