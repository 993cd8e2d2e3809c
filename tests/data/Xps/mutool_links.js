// Prints the links MuPDF reads of a document, one a line: page (from 1),
// address, and the area in points from the top left ("x0 y0 x1 y1").
// Run with: mutool run mutool_links.js FILE
var doc = new Document(scriptArgs[0]);
for (var i = 0; i < doc.countPages(); ++i) {
    var links = doc.loadPage(i).getLinks();
    for (var k = 0; k < links.length; ++k) {
        var b = links[k].bounds;
        print((i + 1) + " " + links[k].uri + " " + b[0].toFixed(1) + " " + b[1].toFixed(1) + " " + b[2].toFixed(1) + " " + b[3].toFixed(1));
    }
}
