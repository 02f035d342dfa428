procedure VarSubtotalOnCalc(var Value: Variant);
begin
  if not VarIsNull(PipeMaster['VALOR']) then
    Value := Value + PipeMaster['VALOR'];
end;
