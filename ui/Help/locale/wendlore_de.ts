<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QObject</name>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Appoitment</source>
        <translation>Termin</translation>
    </message>
    <message>
        <source>Can not read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>TBrowseFrame</name>
    <message>
        <source>Search...</source>
        <translation>Suchen...</translation>
    </message>
</context>
<context>
    <name>TCheckRangeDialog</name>
    <message>
        <source>Check range</source>
        <translation>Bereich markieren</translation>
    </message>
    <message>
        <source>Uncheck</source>
        <translation>Markierung aufheben</translation>
    </message>
    <message>
        <source>Check from:</source>
        <translation>Markieren von:</translation>
    </message>
    <message>
        <source>Check to:</source>
        <translation>Markieren bis:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TEnumerateFilesProgressDialog</name>
    <message>
        <source>Processing...</source>
        <translation>Wird verarbeitet...</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>files found</source>
        <translation>Dateien gefunden</translation>
    </message>
</context>
<context>
    <name>TListBrowseFrame</name>
    <message>
        <source>Include subfolders</source>
        <translation>Unterordner einbeziehen</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>Uncheck</source>
        <translation>Markierung aufheben</translation>
    </message>
    <message>
        <source>Check All</source>
        <translation>Alle markieren</translation>
    </message>
    <message>
        <source>Uncheck all</source>
        <translation>Alle Markierungen aufheben</translation>
    </message>
    <message>
        <source>Restore last selection</source>
        <translation>Letzte Auswahl wiederherstellen</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move up (Ctrl+Up)</source>
        <translation>Nach oben (Strg+Pfeil nach oben)</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Move down (Ctrl+Down)</source>
        <translation>Nach unten (Strg+Pfeil nach unten)</translation>
    </message>
    <message>
        <source>Enumerate files...</source>
        <translation>Dateien werden gezählt...</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
</context>
<context>
    <name>TMailBrowseFrame</name>
    <message>
        <source>Check</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>Uncheck</source>
        <translation>Markierung aufheben</translation>
    </message>
    <message>
        <source>Check All</source>
        <translation>Alle markieren</translation>
    </message>
    <message>
        <source>Uncheck all</source>
        <translation>Alle Markierungen aufheben</translation>
    </message>
    <message>
        <source>Check range...</source>
        <translation>Bereich markieren...</translation>
    </message>
    <message>
        <source>Check to here</source>
        <translation>Bis hier markieren</translation>
    </message>
</context>
<context>
    <name>TMailFilterDialog</name>
    <message>
        <source>Mail filter</source>
        <translation>Nachrichtenfilter</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TMailMainForm</name>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Enumerate messages</source>
        <translation>Nachrichten werden gezählt</translation>
    </message>
</context>
<context>
    <name>TOLMMainForm</name>
    <message>
        <source>Add file</source>
        <translation>Datei hinzufügen</translation>
    </message>
    <message>
        <source>Mails</source>
        <translation>Nachrichten</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Open OLM file...</source>
        <translation>OLM-Datei öffnen...</translation>
    </message>
    <message>
        <source>Open OLM file</source>
        <translation>OLM-Datei öffnen</translation>
    </message>
    <message>
        <source>OLM files</source>
        <translation>OLM-Dateien</translation>
    </message>
    <message>
        <source>Any file</source>
        <translation>Alle Dateien</translation>
    </message>
</context>
<context>
    <name>TSubMainForm</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Continue paused work</source>
        <translation>Angehaltene Arbeit fortsetzen</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Process</source>
        <translation>&amp;Verarbeiten</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>Convert to: </source>
        <translation>Umwandeln in: </translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>All supported files</source>
        <translation>Alle unterstützten Dateien</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>No files selected</source>
        <translation>Keine Dateien ausgewählt</translation>
    </message>
    <message>
        <source>Nothing to print</source>
        <translation>Nichts zu drucken</translation>
    </message>
    <message>
        <source>Can not continue paused work</source>
        <translation>Die angehaltene Arbeit kann nicht fortgesetzt werden</translation>
    </message>
    <message>
        <source>Add Favorite</source>
        <translation>Favorit hinzufügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Contact us</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Facebook</source>
        <translation>Facebook</translation>
    </message>
    <message>
        <source>Twitter</source>
        <translation>Twitter</translation>
    </message>
    <message>
        <source>YouTube</source>
        <translation>YouTube</translation>
    </message>
</context>
<context>
    <name>default</name>
    <message>
        <source>%s files</source>
        <translation>%s-Dateien</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Any file</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Any file (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Any files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Auto rename</source>
        <translation>Automatisch umbenennen</translation>
    </message>
    <message>
        <source>Can not create files in this folder</source>
        <translation>In diesem Ordner können keine Dateien angelegt werden</translation>
    </message>
    <message>
        <source>Cannot save the file</source>
        <translation>Die Datei kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Check the items</source>
        <translation>Markieren Sie die Elemente</translation>
    </message>
    <message>
        <source>Choose a format to convert to</source>
        <translation>Wählen Sie das Zielformat</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Command Line Params</source>
        <translation>Befehlszeilenparameter</translation>
    </message>
    <message>
        <source>Command files</source>
        <translation>Befehlsdateien</translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Contact us any time</source>
        <translation>Schreiben Sie uns jederzeit</translation>
    </message>
    <message>
        <source>Copies:</source>
        <translation>Kopien:</translation>
    </message>
    <message>
        <source>Destination folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Don&apos;t show next time</source>
        <translation>Beim nächsten Mal nicht anzeigen</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Find us on Facebook</source>
        <translation>Besuchen Sie uns auf Facebook</translation>
    </message>
    <message>
        <source>Folder name can not be empty</source>
        <translation>Der Ordnername darf nicht leer sein</translation>
    </message>
    <message>
        <source>Got questions, technical issues, feature requests?</source>
        <translation>Fragen, technische Probleme, Wünsche?</translation>
    </message>
    <message>
        <source>HOW TO START</source>
        <translation>SO FANGEN SIE AN</translation>
    </message>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>Headers</source>
        <translation>Kopfzeilen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Home:</source>
        <translation>Startseite:</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>No available paper sizes</source>
        <translation>Keine Papierformate verfügbar</translation>
    </message>
    <message>
        <source>No mail to show</source>
        <translation>Keine Nachricht zum Anzeigen</translation>
    </message>
    <message>
        <source>No printers installed</source>
        <translation>Keine Drucker installiert</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open Help file</source>
        <translation>Hilfedatei öffnen</translation>
    </message>
    <message>
        <source>Open an OLM file</source>
        <translation>Öffnen Sie eine OLM-Datei</translation>
    </message>
    <message>
        <source>Page setup</source>
        <translation>Seite einrichten</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Seiten:</translation>
    </message>
    <message>
        <source>Pictures from the web are not shown.</source>
        <translation>Bilder aus dem Internet werden nicht angezeigt.</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Hochformat</translation>
    </message>
    <message>
        <source>Preview below the list</source>
        <translation>Vorschau unter der Liste</translation>
    </message>
    <message>
        <source>Preview right of the list</source>
        <translation>Vorschau rechts neben der Liste</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorherige Seite</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Print preview</source>
        <translation>Druckvorschau</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Drucker</translation>
    </message>
    <message>
        <source>Printer properties</source>
        <translation>Druckereigenschaften</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save attach as</source>
        <translation>Anlage speichern unter</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Show pictures</source>
        <translation>Bilder anzeigen</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>The options hold passwords. Write them into the command file?</source>
        <translation>Die Optionen enthalten Kennwörter. Sollen sie in die Befehlsdatei geschrieben werden?</translation>
    </message>
    <message>
        <source>The printer could not be started</source>
        <translation>Der Drucker konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>An:</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Watch video tutorial</source>
        <translation>Videoanleitung ansehen</translation>
    </message>
    <message>
        <source>Web Site</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Ganze Seite</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>umgewandelt</translation>
    </message>
    <message>
        <source>Command line: </source>
        <translation>Befehlszeile: </translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error:</source>
        <translation>Fehler:</translation>
    </message>
    <message>
        <source>If you have a path with spaces use quotation marks.</source>
        <translation>Wenn ein Pfad Leerzeichen enthält, setzen Sie ihn in Anführungszeichen.</translation>
    </message>
    <message>
        <source>Invalid path</source>
        <translation>Ungültiger Pfad</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Aufruf:</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>languages</name>
    <message>
        <source>Danish</source>
        <translation>Dänisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation>Niederländisch</translation>
    </message>
    <message>
        <source>Norwegian</source>
        <translation>Norwegisch</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russisch</translation>
    </message>
    <message>
        <source>Swedish</source>
        <translation>Schwedisch</translation>
    </message>
</context>
</TS>
