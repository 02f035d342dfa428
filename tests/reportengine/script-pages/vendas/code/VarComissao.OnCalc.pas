procedure VarComissaoOnCalc(var Value: Variant);
begin
  if VarIsNull(PipeMaster['VALOR']) then
    Value := 0
  else
    Value := PipeMaster['VALOR'] * Taxa(PipeMaster['VALOR']);
end;
