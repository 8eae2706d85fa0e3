"""The demo application's pages.

Each page is a function that takes the request's query (a dict of lists, as
urllib.parse.parse_qs gives it) and returns a Page. To add a page, write such a
function and list it in PAGES; NAVIGATION decides whether the top bar links to it.
Every text that comes from the request goes through html.escape.
"""

import html
from dataclasses import dataclass, field


@dataclass
class Page:
    title: str
    body: str  # HTML, already escaped where needed
    status: int = 200
    scripts: list = field(default_factory=list)  # extra files under /static/


def _first(query, name, default=""):
    values = query.get(name)
    return values[0] if values else default


def dashboard(query):
    body = """
<h1>Overzicht</h1>
<p class="lead">Welkom terug. Dit is de demo-omgeving van Korvexa.</p>
<section class="panel" aria-labelledby="config-title">
  <h2 id="config-title">Configuratie van de desktop-app</h2>
  <p id="config-missing" class="muted" hidden>
    Geen <code>__KORVEXA_DESKTOP__</code> gevonden: deze pagina draait niet in Korvexa Desktop.
  </p>
  <dl id="config" class="config" hidden>
    <dt>base</dt><dd data-key="base"></dd>
    <dt>platform</dt><dd data-key="platform"></dd>
    <dt>startPath</dt><dd data-key="startPath"></dd>
    <dt>version</dt><dd data-key="version"></dd>
    <dt>bevroren</dt><dd data-key="frozen"></dd>
  </dl>
</section>
<section class="tiles">
  <a class="tile" href="/dashboard/facturen">Facturen<span>12 open</span></a>
  <a class="tile" href="/dashboard/facturen?jaar=2024">Facturen 2024<span>archief</span></a>
  <a class="tile" href="/dashboard/aangifte">Btw-aangifte<span>Q3 klaarzetten</span></a>
  <a class="tile" href="/dashboard/handleiding">Handleiding<span>hulp en uitleg</span></a>
  <a class="tile" href="/dashboard/bureaublad">Bureaublad<span>titel, badge, melding, afdrukken</span></a>
  <a class="tile" href="/dashboard/downloads">Downloads<span>bestanden opslaan</span></a>
  <a class="tile" href="/dashboard/sneltoetsen">Sneltoetsen<span>Ctrl+/</span></a>
  <a class="tile" href="/dashboard/inloggen">Inloggen<span>blijft na een herstart</span></a>
  <a class="tile" href="/dashboard/formulier">Formulier<span>bijlage, spelling</span></a>
</section>
"""
    return Page("Overzicht", body, scripts=["dashboard.js"])


INVOICES = [
    ("2024-0147", "Bakkerij De Korenschoof", "2024", "€ 1.240,00", "Betaald"),
    ("2024-0151", "Van Dam Installatietechniek", "2024", "€ 385,50", "Open"),
    ("2025-0009", "Studio Noordlicht", "2025", "€ 2.016,00", "Open"),
    ("2025-0013", "Fietsenmaker Jansen", "2025", "€ 74,95", "Verlopen"),
]


def invoices(query):
    year = _first(query, "jaar")
    rows = [r for r in INVOICES if not year or r[2] == year]
    heading = f"Facturen {html.escape(year)}" if year else "Facturen"
    lines = "\n".join(
        "<tr>" + "".join(f"<td>{html.escape(cell)}</td>" for cell in (num, who, amount, state))
        + "</tr>"
        for num, who, _, amount, state in rows)
    if not rows:
        lines = '<tr><td colspan="4" class="muted">Geen facturen in deze periode.</td></tr>'
    body = f"""
<h1 id="page-heading">{heading}</h1>
<p class="filters">
  <a href="/dashboard/facturen">Alle</a>
  <a href="/dashboard/facturen?jaar=2024">2024</a>
  <a href="/dashboard/facturen?jaar=2025">2025</a>
</p>
<table class="grid">
  <thead><tr><th>Nummer</th><th>Klant</th><th>Bedrag</th><th>Status</th></tr></thead>
  <tbody>
{lines}
  </tbody>
</table>
"""
    return Page(heading, body)


def tax_return(query):
    body = """
<h1>Btw-aangifte</h1>
<p class="lead">Derde kwartaal: de aangifte staat klaar om te controleren.</p>
<table class="grid">
  <tbody>
    <tr><th>Omzet hoog tarief</th><td>€ 18.420,00</td></tr>
    <tr><th>Voorbelasting</th><td>€ 2.113,27</td></tr>
    <tr><th>Te betalen</th><td>€ 1.755,93</td></tr>
  </tbody>
</table>
<p><a href="/dashboard">Terug naar het overzicht</a></p>
"""
    return Page("Btw-aangifte", body)


def manual(query):
    body = """
<h1>Handleiding</h1>
<p class="lead">Korvexa Desktop opent de webapp in een eigen venster. F1 of
<em>Handleiding</em> in het menu (rechtermuisknop) brengt je hier.</p>
<ul>
  <li>Zonder verbinding toont de app een offline-kaart en probeert het vanzelf opnieuw.</li>
  <li>Links naar andere sites openen in je eigen browser.</li>
  <li>Op <a href="/dashboard/bureaublad">Bureaublad</a> vraagt de pagina de app om een
      venstertitel, een badge, een melding of de afdrukdialoog.</li>
  <li>Op <a href="/dashboard/downloads">Downloads</a> sla je bestanden op; een bestand
      met een naam die al bestaat, krijgt er een nummer bij.</li>
  <li><a href="/dashboard/sneltoetsen">Sneltoetsen</a> (Ctrl+/) toont alle toetsen.</li>
</ul>
"""
    return Page("Handleiding", body)


def settings(query):
    body = """
<h1>Instellingen</h1>
<p class="lead">Ctrl+, of <em>Instellingen</em> in het menu brengt je hier.</p>
<form class="panel" action="/dashboard/instellingen" method="get">
  <p><label><input type="checkbox" name="meldingen" checked> Meldingen bij nieuwe
     berichten van de Belastingdienst</label></p>
  <p><label for="jaar">Boekjaar</label>
     <select id="jaar" name="jaar"><option>2024</option><option selected>2025</option></select></p>
  <p class="muted">Dit is een demo: er wordt niets bewaard.</p>
</form>
"""
    return Page("Instellingen", body)


def support(query):
    body = """
<h1>Ondersteuning</h1>
<p class="lead"><em>Ondersteuning</em> in het menu brengt je hier.</p>
<ul>
  <li><a href="mailto:support@korvexa.nl">Mail de helpdesk</a> (opent je mailprogramma)</li>
  <li><a href="tel:+31201234567">Bel de helpdesk</a></li>
  <li><a href="/dashboard/handleiding">Lees de handleiding</a></li>
</ul>
<p class="muted">Vermeld bij een probleem de versie uit <em>Over Korvexa</em> in het menu.</p>
"""
    return Page("Ondersteuning", body)


# The keys the shell gives the page and the menu, as the README lists them.
SHORTCUTS = [
    ("Ctrl+R, F5", "Opnieuw laden"),
    ("Ctrl+plus, Ctrl+=", "Inzoomen"),
    ("Ctrl+min", "Uitzoomen"),
    ("Ctrl+0", "Normale grootte"),
    ("Ctrl+P", "Afdrukken"),
    ("Ctrl+,", "Instellingen"),
    ("Ctrl+/, Ctrl+?", "Sneltoetsen (deze pagina)"),
    ("F1", "Handleiding"),
    ("Ctrl+Q, Ctrl+Shift+W", "Afsluiten"),
    ("Ctrl+T / Ctrl+W", "Nieuw tabblad / tabblad sluiten (aan de pagina)"),
    ("Ctrl+Tab, Ctrl+Page Down", "Volgend tabblad (aan de pagina)"),
    ("Ctrl+Shift+Tab, Ctrl+Page Up", "Vorig tabblad (aan de pagina)"),
    ("Alt+1 \u2026 Alt+9", "Tabblad 1 \u2026 9 (aan de pagina)"),
    ("Ctrl+K / Ctrl+U", "Zoeken / uploaden (aan de pagina)"),
]


def shortcuts(query):
    rows = "\n".join(f"<tr><th><kbd>{html.escape(keys)}</kbd></th><td>{html.escape(what)}</td></tr>"
                     for keys, what in SHORTCUTS)
    body = f"""
<h1>Sneltoetsen</h1>
<p class="lead">Ctrl+/ of <em>Sneltoetsen</em> in het menu brengt je hier: de app stuurt de
pagina de opdracht <code>shortcuts</code>, en de pagina toont dit overzicht.</p>
<table class="grid">
  <tbody>
{rows}
  </tbody>
</table>
"""
    return Page("Sneltoetsen", body)


# Files the downloads page offers: name -> (type, bytes).
DOWNLOADS = {
    "jaaroverzicht.csv": ("text/csv; charset=utf-8",
                          "jaar;omzet;btw\n2023;48250;10132\n2024;51730;10863\n".encode()),
    "btw-aangifte-q3.txt": ("text/plain; charset=utf-8",
                            "Btw-aangifte Q3\nOmzet hoog tarief: 18420,00\n"
                            "Voorbelasting: 2113,27\nTe betalen: 1755,93\n".encode()),
}


def downloads(query):
    items = "\n".join(
        f'  <li><a href="/exports/{html.escape(name)}" download>{html.escape(name)}</a></li>'
        for name in DOWNLOADS)
    body = f"""
<h1>Downloads</h1>
<p class="lead">Bestanden komen in je map Downloads. Als het klaar is, meldt Korvexa dat
met een melding: <em>Openen</em> opent het bestand met het standaardprogramma,
<em>Toon in map</em> toont het in je bestandsbeheer.</p>
<ul>
{items}
</ul>
<p class="muted">Download hetzelfde bestand nog eens: het bestaande bestand blijft staan en het
nieuwe krijgt er een nummer bij, zoals <code>jaaroverzicht (1).csv</code>.</p>
"""
    return Page("Downloads", body)


def links(query):
    body = """
<h1>Koppelingen</h1>
<p class="lead">Probeer hier wat de app met links, vensters en downloads doet.</p>
<ul>
  <li><a href="/dashboard/facturen">Facturen</a> (blijft in de app)</li>
  <li><a href="https://www.korvexa.nl/">Website van Korvexa</a> (opent in je browser)</li>
  <li><a href="/dashboard/aangifte" target="_blank">Aangifte in een nieuw venster</a>
      (opent in je browser)</li>
  <li><a href="mailto:support@korvexa.nl">Mail de helpdesk</a></li>
  <li><a href="tel:+31201234567">Bel de helpdesk</a></li>
  <li><a href="ftp://ftp.korvexa.nl/">FTP-map</a> (opent niets)</li>
  <li><a href="about:blank">Lege pagina</a></li>
  <li><a href="/exports/jaaroverzicht.csv" download>Jaaroverzicht downloaden</a></li>
  <li><button type="button" id="preview">Voorbeeld openen</button> (eigen venster)</li>
</ul>
"""
    return Page("Koppelingen", body, scripts=["links.js"])


def desktop(query):
    body = """
<h1>Bureaublad</h1>
<p class="lead">Wat deze pagina aan de desktop-app kan vragen, en wat die terugzegt.</p>
<p id="desktop-note" class="panel muted"></p>
<section class="panel commands" aria-label="Opdrachten voor de desktop-app">
  <div class="command">
    <label for="title">Venstertitel</label>
    <input id="title" value="Btw-aangifte Q3">
    <button type="button" data-command="desktop_set_title">Titel zetten</button>
    <output class="result" data-command="desktop_set_title"></output>
  </div>
  <div class="command">
    <label for="count">Aantal</label>
    <input id="count" type="number" value="3">
    <button type="button" data-command="desktop_set_badge">Badge zetten</button>
    <output class="result" data-command="desktop_set_badge"></output>
  </div>
  <div class="command">
    <button type="button" data-command="desktop_print">Afdrukken</button>
    <output class="result" data-command="desktop_print"></output>
  </div>
  <div class="command">
    <label for="notify-title">Melding</label>
    <input id="notify-title" value="Aangifte klaar">
    <input id="notify-body" value="Je btw-aangifte staat klaar om te controleren."
           aria-label="Tekst van de melding">
    <input id="notify-path" value="/dashboard/aangifte" aria-label="Pad bij een klik">
    <button type="button" data-command="desktop_notify">Melding tonen</button>
    <output class="result" data-command="desktop_notify"></output>
  </div>
</section>
<p class="muted">Berichten die de desktop-app aan de pagina stuurt (een
<code>korvexa://</code>-link, een klik op een melding) staan rechtsonder, op elke pagina.</p>
"""
    return Page("Bureaublad", body, scripts=["desktop.js"])


# The sign-in cookie: a year long, so a login outlives quitting and starting
# Korvexa, an update restart included. HttpOnly keeps it from page scripts.
SESSION_COOKIE = "demo_sessie"
SESSION_SECONDS = 365 * 24 * 3600


def sign_in(query, session=None):
    """The sign-in page. `session` is the cookie's value when the request had one:
    (name, since) as the server read it."""
    if session:
        name, since = session
        state = f"""
<p id="session-state" class="panel" data-signed-in="true">Je bent ingelogd als
<strong>{html.escape(name)}</strong> sinds {html.escape(since)}. Sluit Korvexa af en start het
opnieuw (of laat het bijwerken): je blijft ingelogd.</p>
<form method="post" action="/dashboard/uitloggen">
  <button type="submit">Uitloggen</button>
</form>"""
    else:
        state = """
<p id="session-state" class="panel muted" data-signed-in="false">Je bent niet ingelogd.</p>
<form class="panel" method="post" action="/dashboard/inloggen">
  <p><label for="name">Naam</label> <input id="name" name="naam" value="Demo Gebruiker"
     autocomplete="username" maxlength="60"></p>
  <button type="submit">Inloggen</button>
</form>"""
    body = f"""
<h1>Inloggen</h1>
<p class="lead">Inloggen zet een cookie dat een jaar geldig is. Korvexa bewaart het, zoals een
browser dat doet: na afsluiten en opnieuw starten ben je nog steeds ingelogd.</p>
{state}
"""
    return Page("Inloggen", body)


def form(query):
    body = """
<h1>Formulier</h1>
<p class="lead">Een bijlage kiezen en een omschrijving typen, zoals bij een declaratie.</p>
<form class="panel" action="/dashboard/formulier" method="get">
  <p><label for="attachment">Bijlage</label>
     <input id="attachment" type="file" name="bijlage"></p>
  <p id="attachment-info" class="muted" aria-live="polite">Nog geen bestand gekozen.</p>
  <p><label for="description">Omschrijving</label><br>
     <textarea id="description" name="omschrijving" lang="nl" spellcheck="true" rows="4"
       cols="60">Reiskosten voor het klantbezoek in Utrecht, inclusief parkeergeld.</textarea></p>
  <p class="muted">Typ een woord verkeerd, zoals <em>belastng</em>: Korvexa onderstreept het, en
     de rechtermuisknop geeft suggesties.</p>
  <p><label for="iban">IBAN (zonder spellingcontrole)</label>
     <input id="iban" name="iban" spellcheck="false" value="NL91ABNA0417164300"></p>
</form>
"""
    return Page("Formulier", body, scripts=["form.js"])


def connection(query):
    sent = ""
    if _first(query, "verzonden") == "1":
        sent = '<p class="panel" role="status">Het formulier is verstuurd.</p>\n'
    body = f"""
<h1>Verbinding</h1>
<p class="lead">Wat Korvexa doet als de verbinding even wegvalt.</p>
{sent}<ol>
  <li><button type="button" id="away">Server 20 seconden weg</button>
      <output id="away-state" class="muted"></output></li>
  <li>Klik daarna op <a href="/dashboard/facturen">Facturen</a>. Korvexa toont een kaart
      &ldquo;Geen verbinding met Korvexa&rdquo; en opent Facturen vanzelf zodra de server
      terug is.</li>
  <li>Of verstuur dit formulier terwijl de server weg is: het wordt niet vanzelf opnieuw
      verstuurd, de kaart biedt aan terug te gaan.
    <form method="post" action="/dashboard/verbinding">
      <label for="omschrijving">Omschrijving</label>
      <input id="omschrijving" name="omschrijving" value="Kantoorartikelen">
      <button type="submit">Versturen</button>
    </form></li>
</ol>
"""
    return Page("Verbinding", body, scripts=["connection.js"])


def not_found(path):
    body = f"""
<h1>Pagina niet gevonden</h1>
<p class="lead">Er is geen pagina op <code>{html.escape(path)}</code>.</p>
<p><a href="/dashboard">Naar het overzicht</a></p>
"""
    return Page("Niet gevonden", body, status=404)


# Path -> page function.
PAGES = {
    "/dashboard": dashboard,
    "/dashboard/facturen": invoices,
    "/dashboard/aangifte": tax_return,
    "/dashboard/handleiding": manual,
    "/dashboard/instellingen": settings,
    "/dashboard/support": support,
    "/dashboard/sneltoetsen": shortcuts,
    "/dashboard/downloads": downloads,
    "/dashboard/koppelingen": links,
    "/dashboard/bureaublad": desktop,
    "/dashboard/formulier": form,


    "/dashboard/verbinding": connection,
}

# The top bar's links, in order.
NAVIGATION = [
    ("/dashboard", "Overzicht"),
    ("/dashboard/facturen", "Facturen"),
    ("/dashboard/aangifte", "Aangifte"),
    ("/dashboard/handleiding", "Handleiding"),
    ("/dashboard/downloads", "Downloads"),
    ("/dashboard/koppelingen", "Koppelingen"),
    ("/dashboard/bureaublad", "Bureaublad"),
    ("/dashboard/verbinding", "Verbinding"),
]


def render(page, path):
    current = ' aria-current="page"'
    nav = "\n".join(
        f'<a href="{href}"{current if href == path else ""}>{label}</a>'
        for href, label in NAVIGATION)
    scripts = "\n".join(
        f'<script src="/static/{html.escape(name)}"></script>'
        for name in ["app.js", "bridge.js", *page.scripts])
    return f"""<!doctype html>
<html lang="nl">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(page.title)} – Korvexa demo</title>
<link rel="icon" href="/favicon.ico">
<link rel="stylesheet" href="/static/app.css">
</head>
<body>
<header class="topbar" data-kx-topbar>
  <a class="brand" href="/dashboard"><span>Kor</span>vexa</a>
  <nav>
{nav}
  </nav>
</header>
<main class="content">
{page.body}
</main>
{scripts}
</body>
</html>
"""
