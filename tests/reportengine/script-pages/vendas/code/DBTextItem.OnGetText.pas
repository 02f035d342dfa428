procedure DBTextItemOnGetText(var Text: String);
begin
  Text := UpperCase(Text);
end;
