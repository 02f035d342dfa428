begin
  Value := PipeMaster.FieldObjects['NOME'].AsString + ' ' + FormatDateTime('dd/mm/yyyy', EncodeDate(2024, 2, 29) + Sqrt(Power(2, 4)));
  Value := Value + VarToStr(Null) + DateToStr(IncMonth(Date, 1) - Date + Abs(-3) + Trunc(2.5) + Int(1.5) + Frac(0.5));
end
