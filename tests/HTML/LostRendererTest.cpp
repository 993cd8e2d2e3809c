// Renderers of the layout engine end (killed, out of memory) while the
// program is busy with work of its own: no step (a load, a script, a print)
// is begun on a page whose renderer has ended, the engine told so or not.
// The next document gets a page and renderer of its own; the document that
// was on the lost renderer fails as lost, with an error of its own kind.
#include "HtmlFixtures.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/Pdf/PdfEditor.h"
#include "tests/RendererProcesses.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

int PagesOf(THtmlLayoutDocument& D)
{
    return TPdfEditor(D.PrintToPdf(A4Pages())).PageCount();
}

} // namespace

TEST(LostRenderer, AFreePageWhoseRendererEndedIsNotLoadedAgain)
{
    TNoResources P;
    {
        THtmlLayoutDocument First(&P);
        First.Load(QStringLiteral("<p>First</p>"));
        ASSERT_EQ(PagesOf(First), 1);
    }
    // The first document's page waits for the next one, its renderer idle;
    // the renderer ends before the engine has had a turn to tell it.
    ASSERT_GT(RendererProcesses::KillAll(::getpid()), 0);
    THtmlLayoutDocument Second(&P);
    ASSERT_NO_THROW(Second.Load(QStringLiteral("<p>Second</p>")));
    EXPECT_EQ(PagesOf(Second), 1);
    EXPECT_GT(Second.ContentSize(600).height(), 0);
}

TEST(LostRenderer, AStepOnALoadedDocumentWhoseRendererEndedFailsItAsLost)
{
    TNoResources P;
    THtmlLayoutDocument D(&P);
    D.Load(QStringLiteral("<p>Lost</p>"));
    ASSERT_GT(RendererProcesses::KillAll(::getpid()), 0);
    // Measured, printed shrunk and printed: each fails as lost, none is begun.
    EXPECT_THROW(D.ContentSize(600), EHtmlRendererLost);
    THtmlPageSetup Shrunk = A4Pages();
    Shrunk.Scale = 0.5;
    EXPECT_THROW(D.PrintToPdf(Shrunk), EHtmlRendererLost);
    EXPECT_THROW(D.PrintToPdf(A4Pages()), EHtmlRendererLost);
    // The engine goes on with the next document.
    THtmlLayoutDocument Next(&P);
    Next.Load(QStringLiteral("<p>Next</p>"));
    EXPECT_EQ(PagesOf(Next), 1);
}
