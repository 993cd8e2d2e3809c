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
    <name>TConvertProgressDialog</name>
    <message>
        <source>Processing...</source>
        <translation>Wird verarbeitet...</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>TEnumerateFilesProgressDialog</name>
    <message>
        <source>Processing...</source>
        <translation>Wird verarbeitet...</translation>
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
    <message>
        <source>Can not open %1</source>
        <translation>%1 kann nicht geöffnet werden</translation>
    </message>
</context>
<context>
    <name>TPumpingProgressDialog</name>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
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
    <message>
        <source>The converted files are in:</source>
        <translation>Die umgewandelten Dateien befinden sich in:</translation>
    </message>
    <message>
        <source>The run was cancelled: %1 of %2 items were converted.</source>
        <translation>Der Vorgang wurde abgebrochen: %1 von %2 Elementen wurden umgewandelt.</translation>
    </message>
    <message>
        <source>A conversion is running. Cancel it and close the window?</source>
        <translation>Eine Umwandlung läuft noch. Soll sie abgebrochen und das Fenster geschlossen werden?</translation>
    </message>
</context>
<context>
    <name>TZipArchive</name>
    <message>
        <source>Damaged ZIP archive &quot;%1&quot;: %2</source>
        <translation>Beschädigtes ZIP-Archiv &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>no local header for &quot;%1&quot;</source>
        <translation>kein lokaler Kopf für &quot;%1&quot;</translation>
    </message>
    <message>
        <source>data of &quot;%1&quot; runs past the end of the file</source>
        <translation>die Daten von &quot;%1&quot; reichen über das Ende der Datei hinaus</translation>
    </message>
    <message>
        <source>ZIP item &quot;%1&quot; is encrypted</source>
        <translation>Das ZIP-Element &quot;%1&quot; ist verschlüsselt</translation>
    </message>
    <message>
        <source>ZIP item &quot;%1&quot; uses the unsupported compression method %2</source>
        <translation>Das ZIP-Element &quot;%1&quot; verwendet die nicht unterstützte Komprimierungsmethode %2</translation>
    </message>
    <message>
        <source>stored item &quot;%1&quot; has two sizes</source>
        <translation>das gespeicherte Element &quot;%1&quot; hat zwei Größen</translation>
    </message>
    <message>
        <source>compressed data of &quot;%1&quot; ends early</source>
        <translation>die komprimierten Daten von &quot;%1&quot; enden zu früh</translation>
    </message>
    <message>
        <source>bad compressed data in &quot;%1&quot;</source>
        <translation>fehlerhafte komprimierte Daten in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is larger than its recorded size</source>
        <translation>&quot;%1&quot; ist größer als seine verzeichnete Größe</translation>
    </message>
    <message>
        <source>CRC or size mismatch in &quot;%1&quot;</source>
        <translation>Prüfsumme (CRC) oder Größe stimmt nicht: &quot;%1&quot;</translation>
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
        <source>&lt;source&gt; &lt;destination&gt; &lt;options&gt;</source>
        <translation>&lt;Quelle&gt; &lt;Ziel&gt; &lt;Optionen&gt;</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>A&amp;bbrechen</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Ignore</source>
        <translation>&amp;Ignorieren</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>&amp;Alle</translation>
    </message>
    <message>
        <source>N&amp;o to All</source>
        <translation>N&amp;ein für alle</translation>
    </message>
    <message>
        <source>Yes to &amp;All</source>
        <translation>Ja für &amp;alle</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Pending deletion</source>
        <translation>Wird gelöscht</translation>
    </message>
    <message>
        <source>Paper jam</source>
        <translation>Papierstau</translation>
    </message>
    <message>
        <source>Paper out</source>
        <translation>Kein Papier</translation>
    </message>
    <message>
        <source>Manual feed</source>
        <translation>Manuelle Zufuhr</translation>
    </message>
    <message>
        <source>Paper problem</source>
        <translation>Papierproblem</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>I/O active</source>
        <translation>E/A aktiv</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Druckt</translation>
    </message>
    <message>
        <source>Bin full</source>
        <translation>Ausgabefach voll</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Nicht verfügbar</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>In Bearbeitung</translation>
    </message>
    <message>
        <source>Initializing</source>
        <translation>Wird initialisiert</translation>
    </message>
    <message>
        <source>Warming up</source>
        <translation>Aufwärmphase</translation>
    </message>
    <message>
        <source>Toner low</source>
        <translation>Wenig Toner</translation>
    </message>
    <message>
        <source>No toner</source>
        <translation>Kein Toner</translation>
    </message>
    <message>
        <source>Page print</source>
        <translation>Seitendruck</translation>
    </message>
    <message>
        <source>User intervention</source>
        <translation>Benutzereingriff erforderlich</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Speicher</translation>
    </message>
    <message>
        <source>Door open</source>
        <translation>Klappe offen</translation>
    </message>
    <message>
        <source>Print all pages</source>
        <translation>Alle Seiten drucken</translation>
    </message>
    <message>
        <source>Print specific pages</source>
        <translation>Bestimmte Seiten drucken</translation>
    </message>
    <message>
        <source>Print current page</source>
        <translation>Aktuelle Seite drucken</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <source>CC</source>
        <translation>Cc</translation>
    </message>
    <message>
        <source>BCC</source>
        <translation>Bcc</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Priorität</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>Nachrichtentext</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Next &gt;&gt;</source>
        <translation>&amp;Weiter &gt;&gt;</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;START</source>
        <translation>&amp;STARTEN</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>Ü&amp;berspringen</translation>
    </message>
    <message>
        <source>&lt;&lt; &amp;Back</source>
        <translation>&lt;&lt; &amp;Zurück</translation>
    </message>
    <message>
        <source>&lt;Log file name&gt; Don`t show errors. Write them to the log file</source>
        <translation>&lt;Protokolldatei&gt; Fehler nicht anzeigen, sondern in die Protokolldatei schreiben</translation>
    </message>
    <message>
        <source>&lt;no limit&gt;</source>
        <translation>&lt;keine Grenze&gt;</translation>
    </message>
    <message>
        <source>All the information the wizard needs to convert has been gathered</source>
        <translation>Der Assistent hat alle Angaben für die Umwandlung gesammelt</translation>
    </message>
    <message>
        <source>Anytime</source>
        <translation>Beliebig</translation>
    </message>
    <message>
        <source>Append</source>
        <translation>Anhängen</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anlagen</translation>
    </message>
    <message>
        <source>Attendees</source>
        <translation>Teilnehmer</translation>
    </message>
    <message>
        <source>Birthday</source>
        <translation>Geburtstag</translation>
    </message>
    <message>
        <source>Business fax</source>
        <translation>Fax geschäftlich</translation>
    </message>
    <message>
        <source>Business phone</source>
        <translation>Telefon geschäftlich</translation>
    </message>
    <message>
        <source>CC e-mail</source>
        <translation>E-Mail-Adresse (Cc)</translation>
    </message>
    <message>
        <source>Can not convert file to itself</source>
        <translation>Eine Datei kann nicht in sich selbst umgewandelt werden</translation>
    </message>
    <message>
        <source>Can not read the style sheet; the built-in style is used</source>
        <translation>Das Stylesheet kann nicht gelesen werden; der eingebaute Stil wird verwendet</translation>
    </message>
    <message>
        <source>Can not rename file</source>
        <translation>Die Datei kann nicht umbenannt werden</translation>
    </message>
    <message>
        <source>Can not write to &quot;%1&quot;: give the %2 file to write, or a folder to write it in</source>
        <translation>In „%1“ kann nicht geschrieben werden: Geben Sie die %2-Datei an, die geschrieben werden soll, oder einen Ordner, in den sie geschrieben werden soll</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <source>Command line parameters</source>
        <translation>Befehlszeilenparameter</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Convert to: </source>
        <translation>Umwandeln in: </translation>
    </message>
    <message>
        <source>Copy original date stamps to converted documents</source>
        <translation>Ursprüngliche Zeitstempel auf die umgewandelten Dokumente übertragen</translation>
    </message>
    <message>
        <source>Copy original timestamps</source>
        <translation>Ursprüngliche Zeitstempel übernehmen</translation>
    </message>
    <message>
        <source>Copy to Clipboard</source>
        <translation>In die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Create command (bat) file with current settings</source>
        <translation>Befehlsdatei (bat) mit den aktuellen Einstellungen anlegen</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>DOC</source>
        <translation>DOC</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Default extension:</source>
        <translation>Standarderweiterung:</translation>
    </message>
    <message>
        <source>Default log path:</source>
        <translation>Standardordner für Protokolle:</translation>
    </message>
    <message>
        <source>Delete originals</source>
        <translation>Originale löschen</translation>
    </message>
    <message>
        <source>Delivered</source>
        <translation>Zugestellt</translation>
    </message>
    <message>
        <source>Department</source>
        <translation>Abteilung</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Dismiss Time</source>
        <translation>Erinnerung geschlossen</translation>
    </message>
    <message>
        <source>Do not stop on this error</source>
        <translation>Bei diesem Fehler nicht anhalten</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>EML</source>
        <translation>EML</translation>
    </message>
    <message>
        <source>EML files can not be combined: every message is written to a file of its own. Convert without combining.</source>
        <translation>EML-Dateien können nicht zusammengeführt werden: Jede Nachricht wird in eine eigene Datei geschrieben. Wandeln Sie ohne Zusammenführen um.</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>False</source>
        <translation>Falsch</translation>
    </message>
    <message>
        <source>File %s already exists/nOverwrite?</source>
        <translation>Die Datei %s ist bereits vorhanden./nÜberschreiben?</translation>
    </message>
    <message>
        <source>File %s not found</source>
        <translation>Die Datei %s wurde nicht gefunden</translation>
    </message>
    <message>
        <source>File as</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>File created successfully</source>
        <translation>Die Datei wurde angelegt</translation>
    </message>
    <message>
        <source>File format not supported</source>
        <translation>Dateiformat nicht unterstützt</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>File name can not be empty</source>
        <translation>Der Dateiname darf nicht leer sein</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>File type</source>
        <translation>Dateityp</translation>
    </message>
    <message>
        <source>File with files mask to convert. Simple text file, each file on new line</source>
        <translation>Datei mit den Masken der umzuwandelnden Dateien: eine einfache Textdatei, jede Datei in einer eigenen Zeile</translation>
    </message>
    <message>
        <source>Folder name:</source>
        <translation>Ordnername:</translation>
    </message>
    <message>
        <source>Force overwrite existed files</source>
        <translation>Vorhandene Dateien ohne Rückfrage überschreiben</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>From e-mail</source>
        <translation>E-Mail-Adresse (Von)</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Vollständiger Name</translation>
    </message>
    <message>
        <source>Home phone</source>
        <translation>Telefon privat</translation>
    </message>
    <message>
        <source>IM address</source>
        <translation>IM-Adresse</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Unterordner einbeziehen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Invalid characters in the path</source>
        <translation>Ungültige Zeichen im Pfad</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>Job title</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Kb</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>Keep folder structure</source>
        <translation>Ordnerstruktur beibehalten</translation>
    </message>
    <message>
        <source>Last 7 days</source>
        <translation>Letzte 7 Tage</translation>
    </message>
    <message>
        <source>Last Week</source>
        <translation>Letzte Woche</translation>
    </message>
    <message>
        <source>Limit converted files to count</source>
        <translation>Anzahl der umzuwandelnden Dateien begrenzen</translation>
    </message>
    <message>
        <source>Limit file size to:</source>
        <translation>Dateigröße begrenzen auf:</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Ort</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Log file mode</source>
        <translation>Modus der Protokolldatei</translation>
    </message>
    <message>
        <source>Log file verbosity</source>
        <translation>Ausführlichkeit der Protokolldatei</translation>
    </message>
    <message>
        <source>Log template:</source>
        <translation>Protokollvorlage:</translation>
    </message>
    <message>
        <source>Mail errors</source>
        <translation>Fehler bei Nachrichten</translation>
    </message>
    <message>
        <source>Mobile phone</source>
        <translation>Mobiltelefon</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Modify date</source>
        <translation>Änderungsdatum</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Open attached file</source>
        <translation>Angehängte Datei öffnen</translation>
    </message>
    <message>
        <source>Open destination folder when conversion is done</source>
        <translation>Zielordner nach der Umwandlung öffnen</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Organizer</source>
        <translation>Organisator</translation>
    </message>
    <message>
        <source>Outlook PST</source>
        <translation>Outlook PST</translation>
    </message>
    <message>
        <source>Overwrite (default)</source>
        <translation>Überschreiben (Standard)</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>Page </source>
        <translation>Seite </translation>
    </message>
    <message>
        <source>Page [page]</source>
        <translation>Seite [page]</translation>
    </message>
    <message>
        <source>Please, point out the file name</source>
        <translation>Bitte geben Sie den Dateinamen an</translation>
    </message>
    <message>
        <source>RTF</source>
        <translation>RTF</translation>
    </message>
    <message>
        <source>Rename file</source>
        <translation>Datei umbenennen</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Report format</source>
        <translation>Berichtsformat</translation>
    </message>
    <message>
        <source>Required</source>
        <translation>Erforderlich</translation>
    </message>
    <message>
        <source>Resource</source>
        <translation>Ressource</translation>
    </message>
    <message>
        <source>Select report file format</source>
        <translation>Wählen Sie das Dateiformat des Berichts</translation>
    </message>
    <message>
        <source>Select the destination folder for your output file.</source>
        <translation>Wählen Sie den Zielordner für die Ausgabedatei.</translation>
    </message>
    <message>
        <source>Select the destination folder for your output files.</source>
        <translation>Wählen Sie den Zielordner für die Ausgabedateien.</translation>
    </message>
    <message>
        <source>Separate TIFF pages</source>
        <translation>TIFF-Seiten einzeln speichern</translation>
    </message>
    <message>
        <source>Set columns to print</source>
        <translation>Wählen Sie die Spalten des Berichts</translation>
    </message>
    <message>
        <source>Set this path as default</source>
        <translation>Diesen Pfad als Standard festlegen</translation>
    </message>
    <message>
        <source>Skip &amp;All</source>
        <translation>&amp;Alle überspringen</translation>
    </message>
    <message>
        <source>Sort by file modification date</source>
        <translation>Nach Änderungsdatum der Datei sortieren</translation>
    </message>
    <message>
        <source>Sort by file name</source>
        <translation>Nach Dateiname sortieren</translation>
    </message>
    <message>
        <source>Sort by numbers in file name</source>
        <translation>Nach Zahlen im Dateinamen sortieren</translation>
    </message>
    <message>
        <source>Sort source file list</source>
        <translation>Liste der Quelldateien sortieren</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation>TEXT</translation>
    </message>
    <message>
        <source>TIFF</source>
        <translation>TIFF</translation>
    </message>
    <message>
        <source>Table of Contents</source>
        <translation>Inhaltsverzeichnis</translation>
    </message>
    <message>
        <source>Tessaly</source>
        <translation>Tessaly</translation>
    </message>
    <message>
        <source>The folder with such name already exists</source>
        <translation>Ein Ordner mit diesem Namen ist bereits vorhanden</translation>
    </message>
    <message>
        <source>This Week</source>
        <translation>Diese Woche</translation>
    </message>
    <message>
        <source>To e-mail</source>
        <translation>E-Mail-Adresse (An)</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>True</source>
        <translation>Wahr</translation>
    </message>
    <message>
        <source>Unsorted, natural order (default)</source>
        <translation>Unsortiert, natürliche Reihenfolge (Standard)</translation>
    </message>
    <message>
        <source>Use custom extension for output files</source>
        <translation>Eigene Erweiterung für die Ausgabedateien verwenden</translation>
    </message>
    <message>
        <source>Use source folder</source>
        <translation>Quellordner verwenden</translation>
    </message>
    <message>
        <source>Used language</source>
        <translation>Verwendete Sprache</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Web address</source>
        <translation>Webadresse</translation>
    </message>
    <message>
        <source>Write detailed log file</source>
        <translation>Ausführliche Protokolldatei schreiben</translation>
    </message>
    <message>
        <source>Write to log file only errors (default)</source>
        <translation>Nur Fehler in die Protokolldatei schreiben (Standard)</translation>
    </message>
    <message>
        <source>XML format log file name</source>
        <translation>Name der Protokolldatei im XML-Format</translation>
    </message>
    <message>
        <source>XPS</source>
        <translation>XPS</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>You are ready to convert with following options:</source>
        <translation>Die Umwandlung kann mit folgenden Optionen beginnen:</translation>
    </message>
    <message>
        <source>combine canceled</source>
        <translation>Zusammenführen abgebrochen</translation>
    </message>
    <message>
        <source>combine complete</source>
        <translation>Zusammenführen abgeschlossen</translation>
    </message>
    <message>
        <source>combine skipped</source>
        <translation>Zusammenführen übersprungen</translation>
    </message>
    <message>
        <source>convert to %s</source>
        <translation>in %s umwandeln</translation>
    </message>
    <message>
        <source>no conversion task for this output type</source>
        <translation>für dieses Ausgabeformat gibt es keine Umwandlung</translation>
    </message>
    <message>
        <source>no files were converted</source>
        <translation>es wurden keine Dateien umgewandelt</translation>
    </message>
    <message>
        <source>olm file to view</source>
        <translation>anzuzeigende OLM-Datei</translation>
    </message>
    <message>
        <source>operation cancelled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>operation completed successfully</source>
        <translation>Vorgang erfolgreich abgeschlossen</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>text file with options to use, &quot;opt=value&quot;, one line - one option definition</source>
        <translation>Textdatei mit den zu verwendenden Optionen, „Option=Wert“, eine Option je Zeile</translation>
    </message>
    <message>
        <source>vCard</source>
        <translation>vCard</translation>
    </message>
    <message>
        <source>Examples:</source>
        <translation>Beispiele:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Umwandlung</translation>
    </message>
    <message>
        <source>%1 threads are more than this computer can carry: the run uses %2</source>
        <translation>%1 Threads sind mehr, als dieser Computer tragen kann: die Umwandlung verwendet %2</translation>
    </message>
    <message>
        <source>&lt;level&gt; Keep folder level: how many leading folders of each source&apos;s path the outputs keep (0 - the folders below the sources&apos; common folder, the default)</source>
        <translation>&lt;Ebene&gt; Ordnerebene beibehalten: wie viele führende Ordner des Pfades jeder Quelle die Ausgaben beibehalten (0 - die Ordner unterhalb des gemeinsamen Ordners der Quellen, Standard)</translation>
    </message>
    <message>
        <source>Multi thread processing (0 - auto, the default; 1 - the run&apos;s own thread only; more than the computer can carry is lowered to that)</source>
        <translation>Verarbeitung in mehreren Threads (0 - automatisch, Standard; 1 - nur im Thread der Umwandlung selbst; mehr, als der Computer tragen kann, wird darauf gesenkt)</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>Geschäftlich</translation>
    </message>
    <message>
        <source>By the way</source>
        <translation>Übrigens</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>For example:</source>
        <translation>Zum Beispiel:</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Privat</translation>
    </message>
    <message>
        <source>IM</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>Mobil</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>You can use macroses in the Destination path</source>
        <translation>Im Zielpfad können Sie Makros verwenden</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>current date, default format is</source>
        <translation>aktuelles Datum, Standardformat ist</translation>
    </message>
    <message>
        <source>current time, default format</source>
        <translation>aktuelle Uhrzeit, Standardformat</translation>
    </message>
    <message>
        <source>destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>produce file</source>
        <translation>ergibt die Datei</translation>
    </message>
    <message>
        <source>Convert to</source>
        <translation>Umwandeln in</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <source>Can not write the log over a file the run converts</source>
        <translation>Das Protokoll kann nicht über eine Datei geschrieben werden, die umgewandelt wird</translation>
    </message>
    <message>
        <source>&lt;type&gt; Show the conversion wizard for that type first, with the window&apos;s saved settings (needs a display)</source>
        <translation>&lt;Typ&gt; Zuerst den Assistenten für die Umwandlung in diesen Typ zeigen, mit den gespeicherten Einstellungen des Fensters (braucht eine Anzeige)</translation>
    </message>
    <message>
        <source>Combine all files into one document (every type but EML, VCard and PST; JPEG and EMF: the pages of one document)</source>
        <translation>Alle Dateien zu einem Dokument zusammenführen (jeder Typ außer EML, VCard und PST; JPEG und EMF: die Seiten eines Dokuments)</translation>
    </message>
    <message>
        <source>Can not pack the outputs into a file the run converts</source>
        <translation>Die Ausgaben können nicht in eine Datei gepackt werden, die umgewandelt wird</translation>
    </message>
    <message>
        <source>Can not pack the outputs into a file the run converts or writes</source>
        <translation>Die Ausgaben können nicht in eine Datei gepackt werden, die umgewandelt oder geschrieben wird</translation>
    </message>
    <message>
        <source>Can not pack the outputs into a file the run writes</source>
        <translation>Die Ausgaben können nicht in eine Datei gepackt werden, die der Lauf schreibt</translation>
    </message>
    <message>
        <source>Can not write the log over a file the run writes</source>
        <translation>Das Protokoll kann nicht über eine Datei geschrieben werden, die der Lauf schreibt</translation>
    </message>
    <message>
        <source>Can not write the text log and the XML log to one file</source>
        <translation>Das Textprotokoll und das XML-Protokoll können nicht in dieselbe Datei geschrieben werden</translation>
    </message>
    <message>
        <source>The run was cancelled by %1</source>
        <translation>Der Lauf wurde durch %1 abgebrochen</translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation>Adressen</translation>
    </message>
    <message>
        <source>Anniversary</source>
        <translation>Jahrestag</translation>
    </message>
    <message>
        <source>Assistant&apos;s name</source>
        <translation>Name des Assistenten</translation>
    </message>
    <message>
        <source>Attachment &quot;%1&quot; can not be read: %2</source>
        <translation>Die Anlage &quot;%1&quot; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Business address</source>
        <translation>Adresse geschäftlich</translation>
    </message>
    <message>
        <source>Depatment</source>
        <translation>Abteilung</translation>
    </message>
    <message>
        <source>Display as</source>
        <translation>Anzeigen als</translation>
    </message>
    <message>
        <source>E-Mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>First name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Home address</source>
        <translation>Adresse privat</translation>
    </message>
    <message>
        <source>Internet</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Manager&apos;s name</source>
        <translation>Name des Vorgesetzten</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Office</source>
        <translation>Büro</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Weitere</translation>
    </message>
    <message>
        <source>Phone numbers</source>
        <translation>Telefonnummern</translation>
    </message>
    <message>
        <source>Profession</source>
        <translation>Beruf</translation>
    </message>
    <message>
        <source>Spouse/Partner</source>
        <translation>Ehepartner/Partner</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>Namenszusatz</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Anrede</translation>
    </message>
    <message>
        <source>Web page address</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Arbeit</translation>
    </message>
    <message>
        <source>%1; it is written empty</source>
        <translation>%1; sie wird leer geschrieben</translation>
    </message>
    <message>
        <source>Attachment &quot;%1&quot; has no data in the source</source>
        <translation>Die Anlage &quot;%1&quot; hat keine Daten in der Quelle</translation>
    </message>
    <message>
        <source>CRC mismatch in &quot;%1&quot;</source>
        <translation>Prüfsumme (CRC) stimmt nicht: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Joining is off: a run with -wizard writes a file per item, -combine is not used</source>
        <translation>Zusammenführen ist aus: Ein Lauf mit -wizard schreibt eine Datei je Element, -combine wird nicht verwendet</translation>
    </message>
    <message>
        <source>The archive has no local header for &quot;%1&quot;</source>
        <translation>Das Archiv hat keinen lokalen Kopf für &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The data of &quot;%1&quot; runs past the end of the archive</source>
        <translation>Die Daten von &quot;%1&quot; reichen über das Ende des Archivs hinaus</translation>
    </message>
    <message>
        <source>The report &quot;%1&quot; is in the folder:</source>
        <translation>Der Bericht &quot;%1&quot; befindet sich im Ordner:</translation>
    </message>
    <message>
        <source>The settings file is kept as it was.</source>
        <translation>Die Einstellungsdatei bleibt, wie sie war.</translation>
    </message>
    <message>
        <source>Attached message &quot;%1&quot; is skipped: its only body is RTF, which a document joined from several messages can not hold</source>
        <translation>Die angehängte Nachricht &quot;%1&quot; wird übersprungen: ihr einziger Nachrichtentext ist RTF, den ein aus mehreren Nachrichten zusammengefügtes Dokument nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>Attached message &quot;%1&quot; is skipped: its only body is RTF, which only DOC and RTF outputs hold</source>
        <translation>Die angehängte Nachricht &quot;%1&quot; wird übersprungen: ihr einziger Nachrichtentext ist RTF, den nur DOC- und RTF-Ausgaben aufnehmen</translation>
    </message>
    <message>
        <source>Message &quot;%1&quot; is skipped: its only body is RTF, which a document joined from several messages can not hold</source>
        <translation>Die Nachricht &quot;%1&quot; wird übersprungen: ihr einziger Nachrichtentext ist RTF, den ein aus mehreren Nachrichten zusammengefügtes Dokument nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>Message &quot;%1&quot; is skipped: its only body is RTF, which only DOC and RTF outputs hold</source>
        <translation>Die Nachricht &quot;%1&quot; wird übersprungen: ihr einziger Nachrichtentext ist RTF, den nur DOC- und RTF-Ausgaben aufnehmen</translation>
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
<context>
    <name>xUtils</name>
    <message>
        <source>Please, open link </source>
        <translation>Bitte öffnen Sie den Link </translation>
    </message>
    <message>
        <source>for more details</source>
        <translation>für weitere Informationen</translation>
    </message>
</context>
</TS>
