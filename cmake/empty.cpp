// keeps the ui library non-empty while it has no screens
